#pragma once
// The names of Scanwright's transfer files: "c:\image1.bmp" for the first
// image of an acquisition, then "c:\image" + running number + the extension
// the component's file name has now (it follows the negotiated format).
// Scanwright has no Save: these files are the user's scans, so a number
// whose file is there already, in any format, is passed over, and a new
// acquisition goes on after the last one's files instead of over them.
// Both texts are settings under HKEY_CURRENT_USER
// "\SOFTWARE\Veltrane\Scanwright" ("FirstTransferFile", "TransferFilePrefix");
// only drive paths are taken, which the drive path mapper keeps inside the
// user's private drive folders, so a transfer never writes anywhere else.
#include <QString>

namespace scanwright {

inline constexpr char kScanwrightKey[] = "\\SOFTWARE\\Veltrane\\Scanwright";

QString FirstTransferFile();
QString TransferFilePrefix();

class TTransferFileNames {
public:
    TTransferFileNames() { Restart(); }

    // Number 1 and the first name, or the first number after them that is free.
    void Restart();
    // The next free number and its name with the extension of currentName
    // (the component's file name, "" when it has none).
    QString Next(const QString& currentName);

    int Number() const { return number_; }
    // The name as the user sees it (a drive path).
    QString Name() const { return name_; }

private:
    void SkipTaken(const QString& extension);

    int number_ = 1;
    QString name_;
};

}  // namespace scanwright
