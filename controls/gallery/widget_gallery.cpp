/*
 * Builds a window of tabs that shows the controls in their styles and states, and turns those tabs
 * into pictures. Free functions each build a parentless page, and addPage() names it and hands it
 * to the tab widget, which owns it from then on. The constructor creates the theme manager only
 * after the last page is in place, so that it collects a finished widget tree. For pictures,
 * SaveScreenshots() calls Screenshot() per page, which brings the page to the front, fakes the
 * mouse-over state and then grabs. The hover buttons are found by object name alone.
 */
#include "controls/gallery/widget_gallery.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEnterEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QScreen>
#include <QSlider>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include "controls/bkgnd_info.h"
#include "controls/color_qt.h"
#include "controls/gallery/glyphs.h"
#include "controls/gallery/phone_book_page.h"
#include "controls/image_page_control.h"
#include "controls/led.h"
#include "controls/taskbar_icon.h"
#include "controls/theme_manager.h"
#include "controls/xp_speed_button.h"

namespace korvane::gallery {

namespace {

constexpr const char* kPageNameProperty = "galleryPage";

QLabel* heading(const QString& text, QWidget* parent = nullptr) {
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

// A panel in a colour of its own, as the main window's button panel is.
QFrame* colouredPanel(QColor colour) {
    auto* panel = new QFrame;
    // Without this flag a plain child widget leaves its background to the parent, and the Window
    // colour set below would not show.
    panel->setAutoFillBackground(true);
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, colour);
    p.setColor(QPalette::WindowText, QColor(0x20, 0x20, 0x20));
    panel->setPalette(p);
    return panel;
}

// One column of the button table: name becomes part of the object names, title is the heading
// shown, and setup gives a fresh button the column's style.
struct ButtonColumn {
    const char* name;
    const char* title;
    std::function<void(TXPSpeedButton&)> setup;
};

// Lays out eight styles across and four states down, then a second panel with layouts, captions
// and a keypad. Button names in the table join column and state, for example btn_blue_down.
// HoverProbe() and ShowLiveStates() look buttons up by them, so renaming a column or a state
// reaches beyond this function.
QWidget* buttonsPage() {
    auto* page = new QWidget;
    auto* outer = new QVBoxLayout(page);

    auto* panel = colouredPanel(QColor(0xB6, 0xB6, 0xB6));
    panel->setObjectName("buttonPanel");
    auto* grid = new QGridLayout(panel);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    // The loops below count to eight and four by hand; a column or row added to these tables needs
    // its loop limit raised too.
    const ButtonColumn columns[] = {
        {"normal", "bsNormal", [](TXPSpeedButton& b) { b.SetColorStyle(xpcsDefault); }},
        {"flat", "bsNormal, Flat",
         [](TXPSpeedButton& b) {
             b.SetColorStyle(xpcsDefault);
             b.SetFlat(true);
         }},
        {"transparent", "Transparent",
         [](TXPSpeedButton& b) {
             b.SetTransparent(true);
             b.SetLightColor(0xFFFFFF);
             b.SetShadowColor(0x404040);
         }},
        {"chrome", "bsModern Chrom", [](TXPSpeedButton& b) { b.SetColorStyle(xpcsChrome); }},
        {"blue", "bsModern Blau", [](TXPSpeedButton& b) { b.SetColorStyle(xpcsBlue); }},
        {"aqua", "bsModern Aqua", [](TXPSpeedButton& b) { b.SetColorStyle(xpcsAqua); }},
        {"yellow", "bsModern Gelb", [](TXPSpeedButton& b) { b.SetColorStyle(xpcsYellow); }},
        {"red", "bsModern Rot", [](TXPSpeedButton& b) { b.SetColorStyle(xpcsRed); }},
    };
    // The first text goes into the object name, the second is shown. The order is fixed, since the
    // loop picks the down and disabled states by row index 2 and 3.
    const char* rows[][2] = {
        {"up", "normal"}, {"hover", "Maus darauf"}, {"down", "gedrückt"}, {"disabled", "gesperrt"}};
    const QImage handset = HandsetStrip(4);

    for (int c = 0; c < 8; ++c) {
        grid->addWidget(heading(columns[c].title), 0, c + 1, Qt::AlignHCenter);
    }
    for (int r = 0; r < 4; ++r) {
        grid->addWidget(heading(QString::fromUtf8(rows[r][1])), r + 1, 0);
        for (int c = 0; c < 8; ++c) {
            auto* b = new TXPSpeedButton;
            b->setObjectName(QString("btn_%1_%2").arg(columns[c].name, rows[r][0]));
            b->setFixedSize(104, 26);
            b->SetRedrawLocked(true);
            columns[c].setup(*b);
            b->SetCaption(QString::fromUtf8("Wählen"));
            b->SetAlignment(taCenter);
            b->SetGlyph(handset);
            b->SetRedrawLocked(false);
            // Rows 0 and 1 leave here identical. The hover row gets its look later, when
            // ShowLiveStates() sends it an enter event.
            if (r == 2) {
                b->SetDown(true);
            } else if (r == 3) {
                b->setEnabled(false);
            }
            grid->addWidget(b, r + 1, c + 1);
        }
    }
    outer->addWidget(panel);

    // Layouts, captions and the keypad.
    auto* more = colouredPanel(QColor(0xB6, 0xB6, 0xB6));
    auto* moreGrid = new QGridLayout(more);
    moreGrid->setHorizontalSpacing(10);
    moreGrid->setVerticalSpacing(8);
    const std::pair<TXPSpeedButtonLayout, const char*> layouts[] = {
        {blGlyphLeft, "Glyphe links"},
        {blGlyphRight, "Glyphe rechts"},
        {blGlyphTop, "Glyphe oben"},
        {blGlyphBottom, "Glyphe unten"}};
    // Runs on past the loop: the layouts take columns 0 to 3, the wrapped button 4, and the keypad
    // with its caption 5.
    int column = 0;
    for (const auto& [layout, title] : layouts) {
        auto* b = new TXPSpeedButton;
        b->setObjectName(QString("btn_layout_%1").arg(column));
        b->setFixedSize(118, 46);
        b->SetColorStyle(xpcsChrome);
        b->SetLayout(layout);
        b->SetAlignment(taCenter);
        b->SetGlyph(HandsetStrip(4, 20));
        b->SetCaption(title);
        moreGrid->addWidget(b, 0, column++);
    }
    auto* wrapped = new TXPSpeedButton;
    wrapped->setObjectName("btn_wordwrap");
    wrapped->setFixedSize(118, 46);
    wrapped->SetColorStyle(xpcsAqua);
    wrapped->SetWordWrap(true);
    wrapped->SetAlignment(taCenter);
    // The doubled backslash puts the two characters backslash and n into the caption, not a line
    // feed.
    wrapped->SetCaption("Ruf-\\numleitung");
    moreGrid->addWidget(wrapped, 0, column++);

    auto* cut = new TXPSpeedButton;
    cut->setObjectName("btn_cut");
    cut->setFixedSize(80, 26);
    cut->SetColorStyle(xpcsDefault);
    cut->SetCaption("Rufumleitung aktiv");
    moreGrid->addWidget(cut, 1, 0);
    moreGrid->addWidget(new QLabel(QString::fromUtf8("← zu lang: ohne Auslassungszeichen "
                                                     "gekürzt")),
                        1, 1, 1, 2);
    auto* single = new TXPSpeedButton;
    single->setObjectName("btn_single_glyph_disabled");
    single->setFixedSize(118, 26);
    single->SetColorStyle(xpcsDefault);
    single->SetGlyph(HandsetStrip(1));
    single->SetCaption("Auflegen");
    single->setEnabled(false);
    moreGrid->addWidget(single, 1, 3);
    moreGrid->addWidget(new QLabel("← eine Glyphe, gesperrt: grau"), 1, 4);

    // The keypad: one group, one key latched.
    auto* keypad = new QWidget;
    keypad->setObjectName("keypad");
    auto* keys = new QGridLayout(keypad);
    keys->setSpacing(4);
    // Holds the keypad at its size hint, so the grid cell it spans cannot pull the keys apart.
    keys->setSizeConstraint(QLayout::SetFixedSize);
    const char* labels = "123456789*0#";
    for (int i = 0; i < 12; ++i) {
        auto* key = new TXPSpeedButton(keypad);
        key->setObjectName(QString("key_%1").arg(labels[i]));
        key->setFixedSize(40, 30);
        key->SetColorStyle(xpcsChrome);
        key->SetAlignment(taCenter);
        // All twelve keys share a parent and group 1, which makes them one set of which a single
        // key stays latched.
        key->SetGroupIndex(1);
        key->SetCaption(QString(QChar(labels[i])));
        QFont f = key->font();
        f.setBold(true);
        f.setPointSize(f.pointSize() + 2);
        key->setFont(f);
        // Fills three keys to a row: the 0 has index 10 and lands in row 3, column 1; the 5 has
        // index 4 and lands in row 1, column 1.
        keys->addWidget(key, i / 3, i % 3);
        if (labels[i] == '5') {
            key->SetDown(true);
        }
    }
    moreGrid->addWidget(keypad, 0, column, 3, 1);
    moreGrid->addWidget(heading("Gruppe: eine Taste rastet"), 3, column);

    outer->addWidget(heading("Anordnung, Umbruch und Tastenfeld"));
    outer->addWidget(more);
    outer->addStretch();
    return page;
}

// Shares one grid between three groups: rows 0 to 2 show shape against on and off, row 3 the
// caption alignments, row 4 the small lamps. Column 0 is kept for the row headings.
QWidget* ledsPage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->setHorizontalSpacing(12);
    const std::pair<TLedShape, const char*> shapes[] = {
        {lsRect, "lsRect"}, {lsRndRect, "lsRndRect"}, {lsRound, "lsRound"}};
    int c = 1;
    for (const auto& [shape, name] : shapes) {
        // Each shape takes two columns, 3D first: lsRect fills 1 and 2, lsRndRect 3 and 4, lsRound
        // 5 and 6.
        for (bool ctl3d : {true, false}) {
            grid->addWidget(heading(QString("%1%2").arg(name, ctl3d ? ", 3D" : "")), 0, c,
                            Qt::AlignHCenter);
            // The number serves as state and as row: 0 is off in row 1, 1 is on in row 2. Names
            // come out like led_lsRect_3d_off.
            for (int on = 0; on < 2; ++on) {
                auto* led = new TLed;
                led->setObjectName(
                    QString("led_%1_%2_%3").arg(name, ctl3d ? "3d" : "flat", on ? "on" : "off"));
                led->setFixedSize(80, 52);
                led->SetLedShape(shape);
                led->SetCtl3D(ctl3d);
                led->SetLedWidth(shape == lsRound ? 22 : 30);
                led->SetLedHeight(shape == lsRound ? 22 : 16);
                led->SetPhongSize(4);
                led->SetCaption(on ? "An" : "Aus");
                led->SetLedOn(on == 1);
                grid->addWidget(led, on + 1, c, Qt::AlignHCenter);
            }
            ++c;
        }
    }
    grid->addWidget(heading("aus"), 1, 0);
    grid->addWidget(heading("an"), 2, 0);

    const std::pair<TMyAlignment, const char*> alignments[] = {{laLeft, "laLeft"},
                                                               {laRight, "laRight"},
                                                               {laCenter, "laCenter"},
                                                               {laTop, "laTop"},
                                                               {laBottom, "laBottom"}};
    grid->addWidget(heading("Ausrichtung"), 3, 0);
    c = 1;
    for (const auto& [alignment, name] : alignments) {
        auto* led = new TLed;
        led->setObjectName(QString("led_align_%1").arg(name));
        led->setFixedSize(96, 56);
        led->SetAlignment(alignment);
        led->SetLedShape(lsRndRect);
        led->SetCaption(name);
        led->SetOnColor(clRed);
        led->SetOffColor(clSilver);
        led->SetBorderColor(clRed);
        led->SetLedOn(alignment == laCenter);
        grid->addWidget(led, 3, c++, Qt::AlignHCenter);
    }

    // The main window's message-waiting lamp, off and on.
    grid->addWidget(heading("LedMWI"), 4, 0);
    for (int on = 0; on < 2; ++on) {
        auto* mwi = new TLed;
        mwi->setObjectName(on ? "LedMWI_on" : "LedMWI_off");
        mwi->setFixedSize(35, 27);
        mwi->SetLedWidth(33);
        mwi->SetLedHeight(21);
        mwi->SetOffColor(clSilver);
        mwi->SetOnColor(clRed);
        mwi->SetBorderColor(clRed);
        mwi->SetBorderStyle(bsLowered);
        mwi->SetBorderWidth(1);
        mwi->SetCaption(" ");
        mwi->SetLedOn(on == 1);
        grid->addWidget(mwi, 4, on + 1, Qt::AlignHCenter);
    }
    auto* blinking = new TLed;
    blinking->setObjectName("led_blinking");
    blinking->setFixedSize(80, 52);
    blinking->SetCaption("blinkt");
    blinking->SetLedShape(lsRound);
    blinking->SetInterval(500);
    grid->addWidget(blinking, 4, 3, Qt::AlignHCenter);
    // Row 5 and column 7 are empty; giving them all the stretch keeps the samples packed in the
    // top left corner.
    grid->setRowStretch(5, 1);
    grid->setColumnStretch(7, 1);
    return page;
}

// Builds three page controls from the same five titles, so that only the image list and the hidden
// page differ between them.
QWidget* pagesPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* images = new TImageList(page);
    for (int i = 0; i < 3; ++i) {
        images->Add(PageImage(i));
    }
    const char* titles[] = {"Journal", "Telefonbuch", "Anrufbeantworter", "Rufumleitung",
                            "Anrufweiterleitung"};
    auto makeControl = [&](const char* name) {
        auto* control = new TImagePageControl;
        control->setObjectName(name);
        for (const char* title : titles) {
            auto* body = new QLabel(QString("Seite %1").arg(QString::fromUtf8(title)));
            body->setAlignment(Qt::AlignCenter);
            control->addTab(body, QString::fromUtf8(title));
        }
        control->setMinimumHeight(90);
        return control;
    };
    layout->addWidget(heading("Drei Bilder, fünf Seiten: die Seiten 4 und 5 zeigen das letzte"));
    auto* all = makeControl("pages_images");
    all->SetTabImages(images);
    layout->addWidget(all);

    layout->addWidget(heading("Seite 2 verborgen: die sichtbaren Reiter behalten ihre Bilder"));
    auto* hidden = makeControl("pages_hidden");
    // Indexes count from 0, so this hides Telefonbuch, the second title. The images are assigned
    // afterwards, with the page already hidden.
    hidden->SetPageVisible(1, false);
    hidden->SetTabImages(images);
    layout->addWidget(hidden);

    layout->addWidget(heading("Ohne Bildliste"));
    layout->addWidget(makeControl("pages_none"));
    layout->addStretch();
    return page;
}

// Creates a live tray icon and also draws its icon and menu on the page, so there is something to
// see on a desktop without a tray. The menu gets the window passed in as its parent, the icon and
// image list get the page.
QWidget* trayPage(QWidget* owner) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* menu = new QMenu(owner);
    menu->setObjectName("trayMenu");
    QAction* show = menu->addAction("Korvane anzeigen");
    menu->addAction("Anrufliste");
    menu->addAction("Anrufplaner");
    menu->addSeparator();
    menu->addAction("Beenden");
    menu->setDefaultAction(show);

    auto* icons = new TImageList(page);
    icons->Add(HandsetIcon(32));
    auto* tray = new TTaskbarIcon(page);
    tray->setObjectName("trayIcon");
    tray->SetIcons(icons);
    tray->SetPopupMenu(menu);
    // False means the icon could not be placed; the page then explains that, so its text depends
    // on where the gallery runs.
    const bool shown = tray->SetIcon(0, "Korvane 2");

    auto* state = new QLabel(shown ? QString::fromUtf8("Das Symbol steht im Infobereich.")
                                   : QString::fromUtf8("Kein Infobereich auf diesem Desktop: "
                                                       "SetIcon meldet einen Fehler, das "
                                                       "Hauptfenster bleibt erreichbar."));
    state->setObjectName("trayState");
    state->setWordWrap(true);
    layout->addWidget(heading("Symbol und Menü des Infobereichs"));
    layout->addWidget(state);

    auto* row = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(tray->CurrentIcon().isNull() ? icons->Image(0)
                                                 : tray->CurrentIcon().pixmap(32, 32));
    row->addWidget(icon);
    auto* menuPicture = new QLabel;
    menuPicture->setObjectName("trayMenuPicture");
    // The menu has not been shown, so it needs its size set before grab() renders it. The picture
    // is taken while the window is still being built, before the theme manager exists.
    menu->adjustSize();
    menuPicture->setPixmap(menu->grab());
    row->addWidget(menuPicture);
    row->addWidget(
        new QLabel(QString::fromUtf8("Doppelklick: „Korvane anzeigen“ (fett, "
                                     "Standardeintrag)\nRechtsklick: das Menü")));
    row->addStretch();
    layout->addLayout(row);
    layout->addStretch();
    return page;
}

// The main window's two areas in one preset: the number display above the button panel.
QWidget* schemePreview(int preset) {
    // These two objects live only during this call: the preset fills them, and the widgets below
    // take their colours and fonts from them while it runs.
    TCustomBkgndInfoDisplay display;
    TCustomBkgndInfoPanel panel;
    ApplyColorSchemePreset(preset, &display, &panel);

    auto* frame = colouredPanel(toQColor(panel.BkgColor()));
    frame->setObjectName(QString("scheme_%1").arg(preset));
    frame->setFrameShape(QFrame::StyledPanel);
    // Starts from the frame's current palette, so the background from colouredPanel() stays and
    // only its default text colour is replaced.
    QPalette framePalette = frame->palette();
    framePalette.setColor(QPalette::WindowText, toQColor(panel.TextColor()));
    frame->setPalette(framePalette);
    QFont panelFont(QString::fromStdString(panel.FontName()));
    panelFont.setBold(panel.FontBold());
    // Child widgets inherit this font unless they set one themselves, as the number display does
    // below.
    frame->setFont(panelFont);
    auto* layout = new QGridLayout(frame);

    auto* number = new QLabel("0301 234567");
    number->setObjectName(QString("scheme_%1_display").arg(preset));
    number->setAutoFillBackground(true);
    number->setMinimumHeight(34);
    number->setIndent(8);
    QPalette displayPalette = number->palette();
    displayPalette.setColor(QPalette::Window, toQColor(display.BkgColor()));
    displayPalette.setColor(QPalette::WindowText, toQColor(display.TextColor()));
    number->setPalette(displayPalette);
    QFont displayFont(QString::fromStdString(display.FontName()));
    displayFont.setPointSize(14);
    displayFont.setBold(display.FontBold());
    number->setFont(displayFont);
    layout->addWidget(number, 0, 0, 1, 3);

    const char* captions[] = {"Wählen", "Auflegen", "Halten"};
    for (int i = 0; i < 3; ++i) {
        auto* b = new TXPSpeedButton;
        b->setObjectName(QString("scheme_%1_button_%2").arg(preset).arg(i));
        b->setFixedSize(86, 26);
        b->SetRedrawLocked(true);
        // Style 1 gives modern buttons in the panel's own colours. Any other value gives flat,
        // transparent buttons with a fixed light and shadow colour.
        if (panel.ButtonStyle() == 1) {
            b->SetStyle(bsModern);
            // Button setters take the colour value as the panel holds it, whereas the Qt palettes
            // above need toQColor().
            b->SetColor(panel.BkgColor());
            b->SetLightColor(panel.XPLight());
            b->SetShadowColor(panel.XPShadow());
        } else {
            b->SetStyle(bsNormal);
            b->SetFlat(true);
            b->SetTransparent(true);
            b->SetLightColor(0xFFFFFF);
            b->SetShadowColor(0x808080);
        }
        b->SetAlignment(taCenter);
        b->SetCaption(QString::fromUtf8(captions[i]));
        b->SetRedrawLocked(false);
        layout->addWidget(b, 1, i);
    }
    auto* title = new QLabel(QString("Vorgabe %1").arg(preset));
    layout->addWidget(title, 2, 0, 1, 3);
    return frame;
}

// Six presets in two rows of three: preset 4 lands in row 1, column 1. Row 2 is empty and takes up
// the spare height.
QWidget* schemesPage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->setSpacing(14);
    for (int preset = 0; preset < 6; ++preset) {
        grid->addWidget(schemePreview(preset), preset / 3, preset % 3);
    }
    grid->setRowStretch(2, 1);
    return page;
}

// The standard controls of a form, as the theme manager paints them with styles in force
// (left) and as plain Qt widgets (right, where every control declines the manager).
QWidget* standardControls(const QString& title, const QString& prefix) {
    // The prefix starts the object names, for example themed_tabs and plain_tabs, so the two
    // copies of these controls can be told apart.
    auto* box = new QWidget;
    box->setObjectName(prefix);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(heading(title));

    auto* row = new QHBoxLayout;
    auto* bit = new QPushButton("Annehmen");
    bit->setObjectName(prefix + "_bitbutton");
    bit->setIcon(QIcon(HandsetIcon(16)));
    // QPushButton declares no such properties, so these are stored as dynamic ones. Plain Qt
    // painting ignores them and shows the icon; code that asks for them by name gets the strip and
    // its glyph count.
    bit->setProperty("Glyph", HandsetStrip(4));
    bit->setProperty("NumGlyphs", 4);
    row->addWidget(bit);
    auto* plain = new QPushButton("Abbrechen");
    row->addWidget(plain);
    auto* disabled = new QPushButton("Gesperrt");
    disabled->setIcon(QIcon(HandsetIcon(16)));
    disabled->setProperty("Glyph", HandsetStrip(4));
    disabled->setProperty("NumGlyphs", 4);
    disabled->setEnabled(false);
    row->addWidget(disabled);
    layout->addLayout(row);

    auto* tools = new QHBoxLayout;
    for (int i = 0; i < 2; ++i) {
        auto* tool = new QToolButton;
        tool->setObjectName(prefix + (i == 0 ? "_speedbutton" : "_flatspeedbutton"));
        tool->setText(i == 0 ? "Halten" : "Makeln");
        tool->setIcon(QIcon(HandsetIcon(16)));
        tool->setProperty("Glyph", HandsetStrip(4));
        tool->setProperty("NumGlyphs", 4);
        tool->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        tool->setAutoRaise(i == 1);
        tool->setMinimumSize(90, 28);
        tools->addWidget(tool);
    }
    auto* latched = new QToolButton;
    latched->setText("Konferenz");
    // Must come before setChecked(), which does nothing on a button that is not checkable.
    latched->setCheckable(true);
    latched->setChecked(true);
    latched->setMinimumSize(90, 28);
    tools->addWidget(latched);
    layout->addLayout(tools);

    auto* group = new QGroupBox("Rufumleitung");
    group->setObjectName(prefix + "_groupbox");
    group->setCheckable(true);
    // Qt disables the contents of an unchecked group box, so this keeps the controls inside in
    // their enabled look.
    group->setChecked(true);
    auto* groupLayout = new QVBoxLayout(group);
    auto* check = new QCheckBox("sofort umleiten");
    check->setChecked(true);
    groupLayout->addWidget(check);
    groupLayout->addWidget(new QRadioButton("bei besetzt"));
    auto* line = new QLineEdit("0301 234567");
    groupLayout->addWidget(line);
    layout->addWidget(group);

    auto* panel = new QFrame;
    panel->setObjectName(prefix + "_panel");
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    panel->setLineWidth(2);
    auto* panelLayout = new QHBoxLayout(panel);
    panelLayout->addWidget(new QLabel("Lautstärke"));
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setValue(60);
    panelLayout->addWidget(slider);
    layout->addWidget(panel);

    auto* tabs = new QTabWidget;
    tabs->setObjectName(prefix + "_tabs");
    tabs->addTab(new QLabel("  Journal"), "Journal");
    tabs->addTab(new QLabel("  Telefonbuch"), "Telefonbuch");
    tabs->setMaximumHeight(80);
    layout->addWidget(tabs);

    auto* status = new QStatusBar;
    status->setObjectName(prefix + "_statusbar");
    status->showMessage("Leitung 1 frei");
    layout->addWidget(status);
    return box;
}

// Marks the root and every descendant widget that exists at the time of the call. Widgets added
// later would lack the mark, so it runs on a finished tree, and before the constructor hands the
// window to the theme manager.
void declineTheming(QWidget* root) {
    root->setProperty(kNoThemeProperty, true);
    for (QWidget* w : root->findChildren<QWidget*>()) {
        w->setProperty(kNoThemeProperty, true);
    }
}

// Puts the same controls side by side with equal stretch; only the right copy is marked as
// declining, so the two can be compared directly.
QWidget* themesPage() {
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    layout->addWidget(standardControls("Stile in Kraft (Themenverwalter)", "themed"), 1);
    auto* plain = standardControls("Stile aus (reine Qt-Steuerelemente)", "plain");
    declineTheming(plain);
    layout->addWidget(plain, 1);
    return page;
}

void addPage(QTabWidget* pages, QWidget* page, const char* name, const QString& title) {
    page->setProperty(kPageNameProperty, QString(name));
    pages->addTab(page, title);
}

}  // namespace

// Pages are added in tab order, and that order gives the indexes for PageName() and Screenshot().
// The tray page receives this window as the parent of its menu.
WidgetGallery::WidgetGallery(QWidget* parent, int phoneBookSize)
    : QWidget(parent), pages_(new QTabWidget(this)) {
    setWindowTitle(QString::fromUtf8("kvwidgets – Korvane Steuerelemente"));
    setObjectName("WidgetGallery");
    pages_->setObjectName("GalleryPages");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_);
    addPage(pages_, buttonsPage(), "buttons", QString::fromUtf8("Schaltflächen"));
    addPage(pages_, ledsPage(), "leds", "LEDs");
    addPage(pages_, pagesPage(), "pages", "Seiten mit Bildern");
    addPage(pages_, trayPage(this), "tray", "Infobereich");
    addPage(pages_, schemesPage(), "schemes", "Farbschemata");
    addPage(pages_, themesPage(), "themes", "Stile");
    addPage(pages_, new PhoneBookPage(phoneBookSize), "phonebook", "Telefonbuch");
    // No parent, since the unique_ptr alone owns it. It comes after the pages, and its options are
    // set before it collects the window with its controls.
    themeManager_ = std::make_unique<TThemeManager>(nullptr);
    themeManager_->SetOptions(kProgramThemeOptions);
    themeManager_->CollectForms(this);
    resize(sizeHint().expandedTo(QSize(1000, 560)));
}

// The members go before the QWidget base deletes its children, so the theme manager is gone before
// the pages are.
WidgetGallery::~WidgetGallery() = default;

// Needs an index from 0 to PageCount() - 1, because widget() returns null for others.
QString WidgetGallery::PageName(int index) const {
    return pages_->widget(index)->property(kPageNameProperty).toString();
}

// Searches all levels for the name that buttonsPage() builds from column normal and row hover;
// null if either is renamed.
TXPSpeedButton* WidgetGallery::HoverProbe() const {
    return findChild<TXPSpeedButton*>("btn_normal_hover");
}

// Makes up an enter event at the centre of each hover button, for example at 52, 13 for one of 104
// by 26. Buttons that already have the mouse are skipped, so they are not entered twice. No leave
// event follows, so the call itself does not undo the state.
void WidgetGallery::ShowLiveStates() {
    for (auto* b : findChildren<TXPSpeedButton*>()) {
        if (b->objectName().endsWith("_hover") && !b->MouseInControl()) {
            const QPointF inside(b->width() / 2.0, b->height() / 2.0);
            // The event wants the point in three systems: the button's, the window's and the
            // screen's. sendEvent() delivers it before returning, so an event on the stack is
            // enough.
            QEnterEvent enter(inside, b->mapTo(window(), inside), b->mapToGlobal(inside));
            QApplication::sendEvent(b, &enter);
        }
    }
}

// Order matters: the page comes to the front, the hover states are set, and then the queued layout
// and paint events run, so the picture shows the result. The page stays in front afterwards.
QImage WidgetGallery::Screenshot(int index) {
    pages_->setCurrentIndex(index);
    ShowLiveStates();
    QApplication::processEvents();
    // On a real X server the picture comes from the screen, as a user sees it.
    QScreen* s = screen();
    // windowHandle() is null until the window has a native counterpart, hence the test before
    // isExposed(). On other platforms, or with the window not exposed, the widget is rendered by
    // grab() instead.
    if (QGuiApplication::platformName() == "xcb" && s != nullptr && windowHandle() != nullptr &&
        windowHandle()->isExposed()) {
        repaint();
        return s->grabWindow(winId()).toImage();
    }
    return grab().toImage();
}

// Goes on after a failure: a page whose file cannot be opened, encoded or committed is left out of
// the result, so a list shorter than PageCount() shows that something failed. If the folder is
// missing and cannot be made, the result is empty. The last page rendered stays in front.
QStringList WidgetGallery::SaveScreenshots(const QString& folder) {
    QDir().mkpath(folder);
    QStringList files;
    for (int i = 0; i < PageCount(); ++i) {
        const QString file = QDir(folder).filePath(PageName(i) + ".png");
        // Whole files only: a reader never sees a picture half written.
        QSaveFile out(file);
        // Runs from left to right and stops at the first failure: no picture is taken without an
        // open file, and without commit() QSaveFile discards what was written.
        if (out.open(QIODevice::WriteOnly) && Screenshot(i).save(&out, "PNG") && out.commit()) {
            files << file;
        }
    }
    return files;
}

}  // namespace korvane::gallery
