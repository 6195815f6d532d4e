#pragma once
// The File menu's scanning commands: choosing the TWAIN source, acquiring
// through it and the images it hands over, and the start of the program by
// a scanner's button (the Still Image launch), which acquires once from
// that device.
#include "platform/dib_section.h"

#include <QString>
#include <QStringList>
#include <memory>

class QAction;
class TCommandContext;
class TzalSTI;
class TzalTWAIN;

// What the main window keeps for scanning.
struct TScanning {
    TScanning();
    ~TScanning();
    std::unique_ptr<TzalTWAIN> twain;
    std::unique_ptr<TzalSTI> sti;
};

namespace commands {

// Makes the scanning component with Pixwright's settings and registers the
// program for device launches; when arguments say a device started it, one
// acquisition from that device is queued for when the event loop runs.
void StartScanning(TCommandContext& form, const QStringList& arguments);

void AcquireItemClick(TCommandContext& form, QAction& sender);
void SourceItemClick(TCommandContext& form, QAction& sender);
// Acquires from the device that started the program.
void WMStillImageLaunch(TCommandContext& form);
// An image the source handed over, as a section (the new window takes it)
// or as a file: a new "TWAIN_" window either way; nothing without either.
void zalTWAINImageReady(TCommandContext& form, platform::HBITMAP handle, const platform::BITMAPINFO* info,
                        const QString& filePath);

}  // namespace commands
