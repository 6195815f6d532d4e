#pragma once
// The thumbnail view's enumerations and the event types it fires.
#include <functional>
#include <string>

class QObject;

enum TThumbScrollMode {
    SMT_HORIZ,  // fills the visible rows and grows to the right
    SMT_VERT,   // fills the visible columns and grows downwards
    SMT_BOTH,   // about square
};

enum TThumbSortMethod {
    TSM_None,  // by name, as the folder listing gives them here
    TSM_FileName,
    TSM_FileExt,
    TSM_FileTimeStamp,
    TSM_FileSize,
};

// The user asked to open a file.
using TOnLoadImage = std::function<void(QObject* sender, const std::string& fileName)>;
// One more cell exists; setting brk stops the loading.
using TOnThumbProgress = std::function<void(QObject* sender, int position, int total, bool& brk)>;
