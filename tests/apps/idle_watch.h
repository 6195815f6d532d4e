#pragma once
// Whether the windows on screen rest once they have settled: an event
// filter on the application counts the resize, layout and paint events any
// widget receives while nobody touches anything.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMap>
#include <QStyleHints>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

class IdleWatch : public QObject {
public:
    IdleWatch() {
        // A blinking text cursor repaints on purpose; it is not what is watched.
        flashTime_ = QGuiApplication::styleHints()->cursorFlashTime();
        QGuiApplication::styleHints()->setCursorFlashTime(0);
        qApp->installEventFilter(this);
    }
    ~IdleWatch() override {
        qApp->removeEventFilter(this);
        QGuiApplication::styleHints()->setCursorFlashTime(flashTime_);
    }

    // Waits until a quarter of a second passes without such events (at most a
    // few seconds: a window that never rests fails below), then counts for
    // about a second. Returns "" when nothing came, else who got what.
    std::string Watch() {
        for (int round = 0; round < 20; ++round) {
            counts_.clear();
            QTest::qWait(250);
            if (counts_.isEmpty()) break;
        }
        counts_.clear();
        QTest::qWait(1000);
        QString report;
        for (auto it = counts_.cbegin(); it != counts_.cend(); ++it)
            report += QStringLiteral("%1 x%2; ").arg(it.key()).arg(it.value());
        return report.toStdString();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const char* kind = nullptr;
        switch (event->type()) {
        case QEvent::Resize: kind = "resize"; break;
        case QEvent::Paint: kind = "paint"; break;
        case QEvent::LayoutRequest: kind = "layout"; break;
        default: break;
        }
        if (kind && watched->isWidgetType()) {
            const QString name = QStringLiteral("%1 %2 (%3)")
                                     .arg(QLatin1String(kind), QLatin1String(watched->metaObject()->className()),
                                          watched->objectName());
            ++counts_[name];
        }
        return false;
    }

private:
    QMap<QString, int> counts_;
    int flashTime_ = 0;
};

}  // namespace testsupport
