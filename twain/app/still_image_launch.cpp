#include "twain/app/still_image_launch.h"

#include "platform/user_folders.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <array>

namespace {

constexpr std::array<const char*, 4> kOptionNames{"--device-name", "--device-event", "--device-type",
                                                  "--twain-source"};

// The device and event names keep 64 UTF-16 units, the source name 255
// bytes of UTF-8, as the fixed fields they stand in for; a cut never splits
// a character.
constexpr qsizetype kNameUnits = 64;
constexpr qsizetype kSourceBytes = 255;

QString CutUnits(const QString& text, qsizetype units) {
    if (text.size() <= units) return text;
    qsizetype end = units;
    if (text.at(end - 1).isHighSurrogate()) --end;
    return text.left(end);
}

QString CutUtf8(const QString& text, qsizetype bytes) {
    QByteArray utf8 = text.toUtf8();
    if (utf8.size() <= bytes) return text;
    qsizetype end = bytes;
    // Back up over continuation bytes to the start of the cut character.
    while (end > 0 && (uchar(utf8.at(end)) & 0xC0) == 0x80) --end;
    return QString::fromUtf8(utf8.left(end));
}

// The option arguments[i] names, with the index of its last argument; -1
// when arguments[i] is none of ours.
int MatchOption(const QStringList& arguments, qsizetype i, QString& value, qsizetype& last) {
    const QString& arg = arguments.at(i);
    for (size_t n = 0; n < kOptionNames.size(); ++n) {
        const QString name = QString::fromLatin1(kOptionNames[n]);
        if (arg == name) {
            last = i + 1 < arguments.size() ? i + 1 : i;
            value = last > i ? arguments.at(last) : QString();
            return int(n);
        }
        if (arg.startsWith(name + u'=')) {
            last = i;
            value = arg.mid(name.size() + 1);
            return int(n);
        }
    }
    return -1;
}

TSTI_DEVICE_MJ_TYPE DeviceTypeNamed(const QString& text) {
    const QString t = text.trimmed().toLower();
    if (t == u"scanner" || t == u"1") return StiDeviceTypeScanner;
    if (t == u"camera" || t == u"digital-camera" || t == u"2") return StiDeviceTypeDigitalCamera;
    if (t == u"video" || t == u"streaming-video" || t == u"3") return StiDeviceTypeStreamingVideo;
    return StiDeviceTypeDefault;
}

// A string value of a desktop entry: its escapes for the characters that
// would end or bend the line.
QString EscapeValue(const QString& text) {
    QString out;
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += u"\\\\"; break;
        case '\n': out += u"\\n"; break;
        case '\r': out += u"\\r"; break;
        case '\t': out += u"\\t"; break;
        default: out += c;
        }
    }
    return out;
}

// One program path as the Exec key's single argument: quoted when it holds
// a character the launcher would otherwise read as syntax, and with '%'
// doubled so that no part of a file name is taken for a field code.
QString ExecArgument(const QString& path) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool quote = path.isEmpty();
    for (QChar c : path) quote = quote || reserved.contains(c);
    QString arg;
    for (QChar c : path) {
        if (c == u'%') arg += u"%%";
        else if (quote && (c == u'"' || c == u'`' || c == u'$' || c == u'\\')) arg += QStringLiteral("\\") + c;
        else arg += c;
    }
    return quote ? u'"' + arg + u'"' : arg;
}

QByteArray LaunchEntry(const QString& appName, const QString& commandLine) {
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\n");
    text += QStringLiteral("Name=") + EscapeValue(appName) + u'\n';
    text += QStringLiteral("Exec=") + EscapeValue(ExecArgument(commandLine)) + u'\n';
    // Started by a device, never picked from the menus.
    text += QStringLiteral("NoDisplay=true\n");
    return text.toUtf8();
}

// The application's name as a file name: nothing in it can leave the folder.
QString FileNameOf(const QString& appName) {
    QString name;
    for (QChar c : appName.trimmed())
        name += (c.isLetterOrNumber() && c.unicode() < 128) || c == u'-' || c == u'_' || c == u' ' ? c : QChar(u'_');
    name = name.trimmed();
    return name.isEmpty() ? QStringLiteral("application") : name;
}

}  // namespace

TzalSTI::TzalSTI(QObject* owner)
    : TzalSTI(QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList(), owner) {}

TzalSTI::TzalSTI(const QStringList& arguments, QObject* owner)
    : QObject(owner), options_(ParseOptions(arguments)) {}

TzalSTI::TLaunchOptions TzalSTI::ParseOptions(const QStringList& arguments) {
    TLaunchOptions options;
    QString* fields[] = {&options.deviceName, &options.eventName, &options.deviceType, &options.twainSource};
    // The first argument is the program.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        QString value;
        qsizetype last = i;
        const int option = MatchOption(arguments, i, value, last);
        if (option >= 0) *fields[option] = value;
        i = last;
    }
    return options;
}

QStringList TzalSTI::WithoutLaunchOptions(const QStringList& arguments) {
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString value;
        qsizetype last = i;
        if (i > 0 && MatchOption(arguments, i, value, last) >= 0) {
            i = last;
            continue;
        }
        kept << arguments.at(i);
    }
    return kept;
}

QString TzalSTI::LaunchEntryPath(const QString& AppName) {
    return QString::fromStdString(platform::DataFolder()) + QStringLiteral("/launch/") + FileNameOf(AppName) +
           QStringLiteral(".desktop");
}

bool TzalSTI::RegisterLaunchApp(const QString& AppName, const QString& CommandLine) {
    const QString path = LaunchEntryPath(AppName);
    const QByteArray entry = LaunchEntry(AppName, CommandLine);
    QFile old(path);
    // Registered at every start: an unchanged entry is not written again.
    if (old.open(QIODevice::ReadOnly) && old.size() == entry.size() && old.readAll() == entry) return true;
    old.close();
    if (!platform::MakePrivateFolders(platform::DataFolder() + "/launch")) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(entry);
    return file.commit();
}

void TzalSTI::GetLaunchInfo(QString& ActualName) {
    actualDeviceName_.clear();
    const QString device = CutUnits(options_.deviceName, kNameUnits);
    if (!device.isEmpty()) {
        deviceName_ = device;
        eventName_ = CutUnits(options_.eventName, kNameUnits);
        actualDeviceName_ = CutUtf8(options_.twainSource, kSourceBytes);
        ReadDeviceInfo(deviceName_);
    }
    ActualName = actualDeviceName_;
}

bool TzalSTI::ReadDeviceInfo(const QString& DeviceName) {
    const QString device = CutUnits(options_.deviceName, kNameUnits);
    if (device.isEmpty() || DeviceName != device) return false;
    deviceType_ = DeviceTypeNamed(options_.deviceType);
    return true;
}
