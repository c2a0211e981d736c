// The caption block of the telephone window's localizer (44000-44169): every caption,
// hint and menu item by its string id, assigned on creation and on every language switch.
#include <QAction>
#include <QMenu>

#include "app/main/frm_main.h"
#include "controls/qt_text.h"
#include "daemon/professional_options.h"
#include "daemon/settings_values.h"
#include "daemon/speech_processor.h"
#include "foundation/ez_registry.h"

namespace korvane {
namespace {

// The sound card's name in the options' list of speech processors; the others are
// product names.
constexpr std::uint32_t MSG_SOUND_CARD = 45236;

// Ties the object name of a widget, menu or action to the id of its text. The tables below hold
// names rather than pointers, so applyCaptions can fill them with one short loop per Qt type.
struct Caption {
    // Must equal the object's objectName exactly, including case: findChild compares the whole
    // string. "BtnBegin3PTY" and "BtnEnd3Pty" are spelled differently for that reason. A name that
    // finds nothing is skipped without a message, and its object keeps the text it had.
    const char* name;
    std::uint32_t id;
};

// Looked up as QPushButton. Ids missing from the run may be in use elsewhere: 44039, for instance,
// is the tooltip of BtnPickUpFromAB and is set separately.
constexpr Caption kButtons[] = {
    {"BtnPhoneBook", 44007}, {"BtnJournal", 44008},      {"BtnAws", 44009},
    {"BtnCD", 44010},        {"BtnPreferences", 44011},  {"BtnSuspend", 44012},
    {"BtnResume", 44013},    {"BtnHold", 44014},         {"BtnRetrieve", 44015},
    {"BtnBegin3PTY", 44016}, {"BtnEnd3Pty", 44017},      {"BtnECT", 44018},
    {"BtnKey1", 44019},      {"BtnKey2", 44020},         {"BtnKey3", 44021},
    {"BtnKey4", 44022},      {"BtnKey5", 44023},         {"BtnKey6", 44024},
    {"BtnKey7", 44025},      {"BtnKey8", 44026},         {"BtnKey9", 44027},
    {"BtnKeyStar", 44028},   {"BtnKey0", 44029},         {"BtnKeyHash", 44030},
    {"BtnDial", 44031},      {"BtnReject", 44032},       {"BtnHangUp", 44033},
    {"BtnAccept", 44034},    {"BtnPickUpFromAB", 44038}, {"BtnKeyR", 44040},
    {"BtnAB", 44041},        {"BtnKeyClear", 44042}};

constexpr Caption kLabels[] = {
    {"LabDebugInfo", 44000}, {"LabABAktiv", 44002}, {"LabDuration", 44004}, {"LabStatus", 44005}};

// Menus stand apart from the actions because a QMenu is found by its own type and takes its text
// through setTitle. Their ids are interleaved with those of kActions, as 44070 between 44069 and
// 44071.
constexpr Caption kMenus[] = {{"miTelefon", 44046},          {"miAnsicht", 44068},
                              {"miDisplayErweitert", 44070}, {"miSprache", 44088},
                              {"miKurzwahl", 44092},         {"miHilfe", 44123},
                              {"miKorvaneOnline", 44128}};

// Looked up as QAction; the order of the entries has no effect. The jump from 44146 to 44157
// leaves room for the ten ids counted up from kMsnFirstNoClir.
constexpr Caption kActions[] = {{"miDial", 44047},
                                {"miHangUp", 44048},
                                {"miInAccept", 44049},
                                {"miPickUpFromAB", 44050},
                                {"miInReject", 44051},
                                {"miRedial", 44052},
                                {"miNumberFromClipboard", 44053},
                                {"miRueckfrage", 44054},
                                {"miHold", 44055},
                                {"miRetrieve", 44056},
                                {"miSuspend", 44057},
                                {"miResume", 44058},
                                {"miBegin3Pty", 44059},
                                {"miEnd3Pty", 44060},
                                {"miECT", 44061},
                                {"miTape", 44062},
                                {"miSendMessage", 44063},
                                {"miCancelSendFile", 44064},
                                {"miAudioReset", 44065},
                                {"miTestFullDuplex", 44066},
                                {"miBeenden", 44067},
                                {"miDisplayStandard", 44069},
                                {"miExtendedKw10", 44071},
                                {"miExtendedKw20", 44072},
                                {"miExtendedKw30", 44073},
                                {"miDisplaySimple", 44074},
                                {"miDisplayKompakt", 44075},
                                {"miCallPlanner", 44076},
                                {"miPhoneBook", 44077},
                                {"miJournal", 44078},
                                {"miAnrufbeantworter", 44079},
                                {"miAws", 44080},
                                {"miCD", 44081},
                                {"miMWI", 44082},
                                {"miDisplaySingleCon", 44083},
                                {"miDisplayListCon", 44084},
                                {"miShowLine1", 44085},
                                {"miShowLine2", 44086},
                                {"miLangGerman", 44089},
                                {"miLangEnglish", 44090},
                                {"miEinstellungen", 44091},
                                {"miOpenDebugTxt", 44124},
                                {"miHelpContents", 44125},
                                {"miBugreport", 44127},
                                {"miOnlineKorvaneHomepage", 44129},
                                {"miOnlineCallcenter", 44131},
                                {"miOnlineEiconDIVA", 44132},
                                {"miOnlineReferences", 44134},
                                {"miOnlineProgInfos", 44135},
                                {"miOnlineNeuigkeiten", 44136},
                                {"miOnlineSupport", 44138},
                                {"miSpeechQualityInformation", 44142},
                                {"miCheckForUpdate", 44139},
                                {"miAbout", 44143},
                                {"miMSNUebermitteln", 44144},
                                {"miNoMSN", 44145},
                                {"miMSNOtherNoClir", 44146},
                                {"miMSNNichtUebermittelnCLIR", 44157},
                                {"miNoMSNClir", 44158},
                                {"miMSNOtherClir", 44159}};

constexpr std::uint32_t kBtnPickUpFromABHint = 44039;
constexpr std::uint32_t kLabDebugInfoHint = 44001;
// A glyph, not a word: the caption's text is its hint.
constexpr std::uint32_t kBtnMinimizeWindowHint = 44043;
// First id of a consecutive run, one per speed dial key: index 0 takes 44093, index 9 takes 44102.
// More than 30 keys would run into 44123, the title of miHilfe.
constexpr std::uint32_t kSpeedDialFirst = 44093;
// Ten consecutive ids, 44147 to 44156; the next one, 44157, already belongs to an entry of
// kActions.
constexpr std::uint32_t kMsnFirstNoClir = 44147;
// Ten consecutive ids, 44160 to 44169, which end the block.
constexpr std::uint32_t kMsnFirstClir = 44160;

}  // namespace

// Can run again at any time, since it only overwrites texts with what Text returns at that moment.
// The objects must exist and carry their names before the call. Those found by name are tested for
// null, while LabDebugInfo, BtnMinimizeWindow and the speed dial and MSN items are used directly
// and have to be there.
void TfrmMain::applyCaptions() {
    for (const Caption& c : kButtons) {
        if (auto* b = findChild<QPushButton*>(c.name)) {
            b->setText(Text(c.id));
        }
    }
    if (auto* b = findChild<QPushButton*>("BtnPickUpFromAB")) {
        b->setToolTip(Text(kBtnPickUpFromABHint));
    }
    for (const Caption& c : kLabels) {
        if (auto* l = findChild<QLabel*>(c.name)) {
            l->setText(Text(c.id));
        }
    }
    LabDebugInfo->setToolTip(Text(kLabDebugInfoHint));
    BtnMinimizeWindow->setToolTip(Text(kBtnMinimizeWindowHint));
    for (const Caption& c : kMenus) {
        if (auto* m = findChild<QMenu*>(c.name)) {
            m->setTitle(Text(c.id));
        }
    }
    for (const Caption& c : kActions) {
        if (auto* a = findChild<QAction*>(c.name)) {
            a->setText(Text(c.id));
        }
    }
    // speedDialItems_ needs at least kSpeedDialKeys entries, in the order of the string ids.
    for (int k = 0; k < kSpeedDialKeys; ++k) {
        speedDialItems_.at(k)->setText(Text(kSpeedDialFirst + static_cast<std::uint32_t>(k)));
    }
    // Fills two groups of ten in msnItems_, places 4 to 13 and 18 to 27. With k = 9, place 13
    // takes 44156 and place 27 takes 44169. Places 0 to 3 and 14 to 17 are not touched here, so a
    // change to the order of msnItems_ must be matched by these offsets.
    for (int k = 0; k < 10; ++k) {
        msnItems_.at(4 + k)->setText(Text(kMsnFirstNoClir + static_cast<std::uint32_t>(k)));
        msnItems_.at(18 + k)->setText(Text(kMsnFirstClir + static_cast<std::uint32_t>(k)));
    }
    applyAudioCaptions();
    applyRecordingCaptions();
    applySendFileCaptions();
    // The window title contains translated text too, so it is put together again after a switch.
    rebuildCaption();
}

// Builds the title from scratch out of the product name, the display mode and the speech processor
// in use. It has to be called again when one of these changes, as the title does not follow them
// by itself.
void TfrmMain::rebuildCaption() {
    const std::string product = daemon_.Product().Product;
    // The daemon's product name wins; only an empty one falls back to the localizer's text.
    QString caption = product.empty() ? Text(43000) : toQString(product);
    // The layouts with room for it name the speech processor that carries the calls.
    const bool named = DisplayMode == 1 || DisplayMode == 2 || DisplayMode == 5 || DisplayMode == 6;
    const std::uint8_t processor =
        SpeechProcessorInUse(daemon_.Options().SpeechProcessor, daemon_.Engine().DeviceKind);
    // The size test keeps the index valid for at(): a processor number beyond the table leaves the
    // title without brackets. Number 0 takes the translated text, so its table entry is not shown;
    // the others appear as they stand in the table.
    if (named && processor < kSpeechProcessorNames.size()) {
        caption += " [" +
                   (processor == 0 ? Text(MSG_SOUND_CARD)
                                   : toQString(kSpeechProcessorNames.at(processor))) +
                   "]";
    }
    setWindowTitle(caption);
}

// Switches first and stores afterwards, because the stored value is read back from the localizer.
// The setting thus holds the language the localizer reports, not the name passed in.
void TfrmMain::switchLanguage(const std::string& name) {
    localize_.SetLanguage(name);
    // A store that cannot take it leaves the language switched and says so.
    daemon_.WriteSettings(TSettingsWrite::Settings, [this](TEZRegistry& store) {
        store.WriteValue("Windows\\Language", Variant(localize_.GetLanguage()));
    });
}

}  // namespace korvane
