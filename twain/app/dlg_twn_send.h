#pragma once
// "Negotiate": a hand tool for the scanning protocol. The user picks a
// destination, data group, data argument type and message by name (and for
// capabilities a capability, container kind, item type and count), edits the
// data in a grid and sends the triplet through the component; the grid then
// shows what came back. Every name and code comes from the name table; without
// it the lists stay empty and only Status works.
#include "twain/app/negotiate_grid.h"
#include "twain/app/twain_kernel.h"

#include <QDialog>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class TTwnContainer;
class TzalRealSpin;
class TzalTWAINIntf;
namespace platform {
class TProfileFile;
}

class TDlgTwnSend : public QDialog {
    Q_OBJECT
public:
    explicit TDlgTwnSend(TzalTWAINIntf& twain, QWidget* parent = nullptr);
    ~TDlgTwnSend() override;

    // Shows a message box; tests replace it.
    std::function<void(const QString& text)> ShowMessage;

    // The handlers, in the order the form wires them.
    void cbDestChange();
    void cbDGChange();
    void cbDATChange();
    void cbMSGChange();
    void cbCAPChange();
    void cbCONChange();
    void rsNumItemsChange();
    void btnSendClick();
    void btnStatusClick();

    // Grid rows as the user sees them: row 0 is the header, data from row 1.
    int RowCount() const;
    QString RowLabel(int row) const;
    QString Cell(int row, int column = 1) const;
    void SetCell(int row, const QString& text, int column = 1);

protected:
    void done(int result) override;

private:
    void BuildForm();
    void RestoreFailureEvent();
    void FillLists();
    QString SelectedKey(const QComboBox* box) const;
    int Code(const QString& section, const QString& key, int missing = -1) const;
    void FillCombo(QComboBox* box, const QString& section);
    void SelectByText(QComboBox* box, const QString& text);
    void EnableCapabilityControls();
    void SetItemCount(int count);

    // The grid.
    void ClearGrid();
    void ApplyLayout(const twain::negotiate::GridLayout& layout);
    void LayoutGrid();
    void LayoutCapability();
    void ShowContainer();
    void ShowFramesContainer(TTwnContainer& c);
    void ShowListContainer(TTwnContainer& c);
    QString ValueText(const TTwnContainer& c, const TTwnValue& value) const;
    QString NameOf(const QString& section, int code) const;
    void ShowCodes();

    // Sending.
    void SendControl();
    void SendImage();
    void GetCapability(TW_UINT16 msg);
    void ShowQuerySupport(int flags);
    void SetCapability(TW_UINT16 msg);
    bool FillContainerFromGrid(TTwnContainer& c, QString& error);
    std::optional<TTwnValue> CellValue(int row, TW_UINT16 itemType, QString& error) const;
    void SendIdentity();
    void ShowIdentity();
    void SendParent();
    void SendPendingXfers();
    void SendSetupMemXfer();
    void SendSetupFileXfer();
    void SendStatus();
    void SendUserInterface();
    void SendXferGroup();
    void SendImageInfo();
    void SendImageLayout();
    void SendPalette();
    void ShowUserInterfaceRows(bool showUI);
    static QString GroupsText(TW_UINT32 groups);

    TzalTWAINIntf& twain_;
    TzalTWAINKernel::TFailureEvent savedOnFailure_;
    bool failureDetached_ = false;
    std::shared_ptr<const platform::TProfileFile> table_;

    QLabel* lResultVal_ = nullptr;
    QLabel* lStatusVal_ = nullptr;
    QLabel* lStateVal_ = nullptr;
    QComboBox* cbDest_ = nullptr;
    QComboBox* cbDG_ = nullptr;
    QComboBox* cbDAT_ = nullptr;
    QComboBox* cbMSG_ = nullptr;
    QComboBox* cbCAP_ = nullptr;
    QComboBox* cbCON_ = nullptr;
    QComboBox* cbItemType_ = nullptr;
    TzalRealSpin* rsNumItems_ = nullptr;
    QTableWidget* sgData_ = nullptr;
    QPushButton* btnSend_ = nullptr;
    QPushButton* btnStatus_ = nullptr;
    QPushButton* btnClose_ = nullptr;

    int dest_ = -1;
    int dg_ = 0;
    int dat_ = 0;
    int previousDat_ = -1;
    int msg_ = 0;
    int cap_ = 0;
    int previousCap_ = -1;
    int conType_ = 0;
    QString dgPrefix_ = QStringLiteral("DG/DS");
    QString datSection_;
    QString msgSection_;
    TW_UINT16 paletteType_ = 0xffff;  // none exchanged yet
    int firstItemRow_ = -1;
};
