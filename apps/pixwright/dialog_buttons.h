#pragma once
// The "&OK" / "&Cancel" pair at the bottom right of Pixwright's dialogs
// (objects btnOK, default, and btnCancel). Cancel rejects; OK runs onOk,
// which accepts the dialog when its values are good.
#include <functional>

class QDialog;
class QHBoxLayout;

QHBoxLayout* OkCancelRow(QDialog& dialog, std::function<void()> onOk);
