#pragma once
// The open and save dialogs as the forms use them: a filter in the form
// "Text|*.a;*.b|Text 2|*.c", a 1-based filter index, an initial folder, a
// default extension and option flags, run by Execute. They run Qt's own
// (non-native) file dialog so that controls can be added to it and tests can
// drive it.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class QFileDialog;
class QWidget;

// "Text|*.a;*.b|Text 2|*.c" -> {"Text (*.a *.b)", "Text 2 (*.c)"}: Qt's
// filters, whose last parenthesised group holds the patterns (the dialog
// hides that group, so users see the text as written). A text without a
// pattern part is dropped; empty parts are skipped.
QStringList ConvertFilter(const QString& filter);

enum TOpenOption : uint32_t {
    ofReadOnly = 1u << 0,
    ofOverwritePrompt = 1u << 1,
    ofHideReadOnly = 1u << 2,
    ofNoChangeDir = 1u << 3,
    ofAllowMultiSelect = 1u << 4,
    ofPathMustExist = 1u << 5,
    ofFileMustExist = 1u << 6,
    ofCreatePrompt = 1u << 7,
    ofNoValidate = 1u << 8,
    ofOldStyleDialog = 1u << 9,
    ofEnableSizing = 1u << 10,
};
using TOpenOptions = uint32_t;

class TOpenDialog : public QObject {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TOpenDialog* sender)>;

    explicit TOpenDialog(QWidget* owner = nullptr);
    ~TOpenDialog() override;

    // Runs the dialog modally; true when the user chose a file.
    virtual bool Execute();

    QString Title() const { return title_; }
    void SetTitle(const QString& value) { title_ = value; }
    QString Filter() const { return filter_; }
    void SetFilter(const QString& value) { filter_ = value; }
    // 1-based; 0 or a number past the filter's entries starts on the first.
    int FilterIndex() const { return filterIndex_; }
    void SetFilterIndex(int value) { filterIndex_ = value; }
    QString InitialDir() const { return initialDir_; }
    void SetInitialDir(const QString& value) { initialDir_ = value; }
    QString DefaultExt() const { return defaultExt_; }
    // Without the dot; the dialog adds it to a name typed without one.
    void SetDefaultExt(const QString& value);
    TOpenOptions Options() const { return options_; }
    void SetOptions(TOpenOptions value) { options_ = value; }

    // While the dialog is open, the path currently chosen in it.
    virtual QString FileName() const;
    // While the dialog is open, the name goes into its file name box too.
    virtual void SetFileName(const QString& value);
    QStringList Files() const { return files_; }

    TNotifyEvent OnShow;
    TNotifyEvent OnClose;
    // The user picked another file type; FilterIndex tells which.
    TNotifyEvent OnTypeChange;

    // The running dialog (null when none runs).
    QFileDialog* Dialog() const { return dialog_; }

protected:
    virtual bool SaveMode() const { return false; }
    // Called when the dialog is about to show and after it closed.
    virtual void DoShow();
    virtual void DoClose();

private:
    void Configure(QFileDialog& dialog);
    void TypeChanged(int comboIndex);

    QPointer<QWidget> owner_;
    QString title_;
    QString filter_;
    int filterIndex_ = 1;
    QString initialDir_;
    QString defaultExt_;
    TOpenOptions options_ = ofHideReadOnly | ofEnableSizing;
    QString fileName_;
    QStringList files_;
    QFileDialog* dialog_ = nullptr;
    QStringList qtFilters_;
};

class TSaveDialog : public TOpenDialog {
    Q_OBJECT
public:
    using TOpenDialog::TOpenDialog;

protected:
    bool SaveMode() const override { return true; }
};
