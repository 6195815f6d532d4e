#pragma once
// The system printer as the printing tests need it: no printer at all, or
// one that writes a PDF file at a chosen resolution with chosen gutters.
// Every test starts and ends without an installed printer, so the machine's
// own printers never take part.
#include "common/test_support.h"
#include "imaging/components/system_printer.h"

#include <QMarginsF>
#include <QPageSize>
#include <QPrinter>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace testsupport {

class PrinterTest : public ::testing::Test {
protected:
    PrinterTest() {
        components::SetInstalledPrintersCheck([] { return false; });
        UseNoPrinter();
    }
    ~PrinterTest() override {
        components::SetSystemPrinter(nullptr);
        components::SetInstalledPrintersCheck({});
    }

    // A printer object that writes nowhere: no printer.
    void UseNoPrinter() { components::SetSystemPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution)); }

    // A PDF printer on letter paper (8.5 x 11 inches) with the gutters in
    // inches as left, top, right, bottom.
    QPrinter& UsePdfPrinter(int dpi = 600, QMarginsF gutters = QMarginsF(0.25, 0.25, 0.25, 0.25)) {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString::fromStdString(PdfPath()));
        printer->setResolution(dpi);
        printer->setPageSize(QPageSize(QPageSize::Letter));
        printer->setPageMargins(gutters, QPageLayout::Inch);
        QPrinter& ref = *printer;
        components::SetSystemPrinter(std::move(printer));
        return ref;
    }

    std::string PdfPath() const { return dir_.file("out.pdf"); }

    TempDir dir_;
};

// The pages of a PDF file: its page objects (not the page tree's /Pages).
inline int CountPdfPages(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    const std::string text(bytes.begin(), bytes.end());
    int pages = 0;
    for (size_t at = text.find("/Type /Page"); at != std::string::npos; at = text.find("/Type /Page", at + 1)) {
        const char next = at + 11 < text.size() ? text[at + 11] : ' ';
        if (next != 's') ++pages;
    }
    return pages;
}

// How many images a PDF file holds.
inline int CountPdfImages(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    const std::string text(bytes.begin(), bytes.end());
    int images = 0;
    for (size_t at = text.find("/Subtype /Image"); at != std::string::npos;
         at = text.find("/Subtype /Image", at + 1))
        ++images;
    return images;
}

}  // namespace testsupport
