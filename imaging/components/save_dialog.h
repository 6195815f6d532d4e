#pragma once
// TzalOpenDialog: the standard open dialog. TzalSaveDialog: the save dialog
// with a panel along its bottom holding an Option button (the caller opens
// its per-format options from it) and a check box for saving only the
// selection. The panel, button and check box live as long as the component,
// so their enabled and checked states carry over between runs; with
// ofOldStyleDialog the dialog runs without them.
#include "imaging/components/file_dialog.h"

class QCheckBox;
class QFrame;
class QPushButton;

class TzalOpenDialog : public TOpenDialog {
    Q_OBJECT
public:
    using TOpenDialog::TOpenDialog;
};

class TzalSaveDialog : public TSaveDialog {
    Q_OBJECT
public:
    explicit TzalSaveDialog(QWidget* owner = nullptr);
    ~TzalSaveDialog() override;

    TNotifyEvent OnOptionClick;

    bool OptionEnabled() const;
    void SetOptionEnabled(bool value);
    bool EnableSaveWhat() const;
    void SetEnableSaveWhat(bool value);
    bool SaveWhat() const;
    void SetSaveWhat(bool value);

    QFrame* PicturePanel() const { return panel_; }
    QCheckBox* ExportCheck() const { return exportCheck_; }
    QPushButton* OptionButton() const { return optionButton_; }
    void OptionButtonClick();

protected:
    void DoShow() override;
    void DoClose() override;

private:
    QFrame* panel_;
    QCheckBox* exportCheck_;
    QPushButton* optionButton_;
};
