#pragma once
// The list the source manager shows for MSG_USERSELECT: every source by its
// product name, the current one selected; Select (or a double click) takes
// the selected one, Cancel or Esc takes none.
#include <QDialog>
#include <QString>
#include <QStringList>

class QListWidget;
class QPushButton;

namespace dsm {

class TSelectSourceDialog : public QDialog {
    Q_OBJECT
public:
    TSelectSourceDialog(const QStringList& names, const QString& current, QWidget* parent = nullptr);

    // The selected product name ("" when none is).
    QString SelectedName() const;

private:
    void UpdateButtons();

    QListWidget* list_;
    QPushButton* select_;
};

}  // namespace dsm
