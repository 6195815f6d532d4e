#pragma once
// Lets a scanner's push button start the application and tells the
// application, once started, which device and event started it and which
// data source belongs to that device, so that it can acquire at once.
//
// On this desktop there is no system service for it: registering writes a
// per-user launch entry (a desktop entry in the user's data folder) that a
// scanner-button daemon or a launcher runs, and that program passes what it
// knows as options on the command line:
//
//   --device-name=<name>   the device whose event started the program
//   --device-event=<name>  the event (a button's name)
//   --device-type=<type>   scanner, camera, video or default (or 0 to 3)
//   --twain-source=<name>  the data source that serves the device
//
// Each option may also take its value as the next argument. The program
// counts as started by a device when --device-name names one.
#include <QObject>
#include <QString>
#include <QStringList>

// The major kinds of still-image device.
enum TSTI_DEVICE_MJ_TYPE {
    StiDeviceTypeDefault,
    StiDeviceTypeScanner,
    StiDeviceTypeDigitalCamera,
    StiDeviceTypeStreamingVideo,
};

class TzalSTI : public QObject {
public:
    // The options are read from the application's own command line.
    explicit TzalSTI(QObject* owner = nullptr);
    // The options are read from arguments (the program name first, as
    // QCoreApplication::arguments() gives them).
    TzalSTI(const QStringList& arguments, QObject* owner = nullptr);

    // Writes the launch entry that starts CommandLine (the executable's full
    // path) for AppName; a file already holding the same entry is left
    // alone. False when the entry could not be written.
    bool RegisterLaunchApp(const QString& AppName, const QString& CommandLine);
    // The data source of the device that started the program; empty when
    // the program was started otherwise. Fills DeviceName, EventName and
    // DeviceType from the launch options.
    void GetLaunchInfo(QString& ActualName);
    // True when DeviceName is the device that started the program; DeviceType
    // then tells its kind.
    bool ReadDeviceInfo(const QString& DeviceName);

    QString DeviceName() const { return deviceName_; }
    TSTI_DEVICE_MJ_TYPE DeviceType() const { return deviceType_; }
    QString EventName() const { return eventName_; }
    QString ActualDeviceName() const { return actualDeviceName_; }

    // The file RegisterLaunchApp writes for AppName.
    static QString LaunchEntryPath(const QString& AppName);
    // arguments without the launch options and their values, so that a
    // program does not take them for file names.
    static QStringList WithoutLaunchOptions(const QStringList& arguments);

private:
    struct TLaunchOptions {
        QString deviceName, eventName, deviceType, twainSource;
    };
    static TLaunchOptions ParseOptions(const QStringList& arguments);

    TLaunchOptions options_;
    QString deviceName_;
    QString eventName_;
    QString actualDeviceName_;
    TSTI_DEVICE_MJ_TYPE deviceType_ = StiDeviceTypeDefault;
};
