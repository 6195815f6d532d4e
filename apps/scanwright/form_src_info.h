#pragma once
// "Data Source Info": the identity of the current data source.
#include <QDialog>
#include <cstdint>

class QLabel;
class TTwnSourceInfo;

class TFormSrcInfo : public QDialog {
    Q_OBJECT
public:
    explicit TFormSrcInfo(QWidget* owner = nullptr);
    // A value label by its object name (lValTWAINID ... lValProductName).
    QLabel* Value(const char* objectName) const;
};

// Fills the ten values; nothing happens without a source information object.
void ShowSourceInfo(TFormSrcInfo& form, const TTwnSourceInfo* info);

// "DG_CONTROL, DG_IMAGE" for the data groups set in groups ("" for none).
QString SupportedGroupsText(uint32_t groups);
