/*
 * Builds the shared about-box look. ArialPixels asks for Arial at a pixel size, with a sans-serif
 * hint as fallback. MakeAboutPanel makes a white TBevelPanel with a lowered outer and a raised
 * inner bevel, and AboutLabel places a top-centred navy QLabel on it. Colours are set on a copy of
 * each widget's own palette that is then set back, so the change stays with that widget rather
 * than the application.
 */
#include "imaging/components/controls/about_look.h"

#include "imaging/components/controls/bevel_panel.h"

#include <QLabel>

namespace components {

QFont ArialPixels(int pixels, bool bold) {
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

void SetTextColor(QWidget* widget, const QColor& color) {
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, color);
    widget->setPalette(p);
}

TBevelPanel* MakeAboutPanel(QWidget* parent, const char* name) {
    auto* panel = new TBevelPanel(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->SetBevelOuter(bvLowered);
    panel->SetBevelInner(bvRaised);
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    panel->setPalette(white);
    return panel;
}

QLabel* AboutLabel(QWidget* panel, const char* name, const QString& caption, const QRect& geometry) {
    auto* label = new QLabel(caption, panel);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setGeometry(geometry);
    SetTextColor(label, kAboutNavy);
    return label;
}

}  // namespace components
