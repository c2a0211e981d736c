// The fixture of the walk over the windows: the telephone with its lists window and call
// planner, started through the hidden main form against the daemon and the simulated
// network, in one language, with the data a user has (phone-book entries on speed-dial
// keys, calls in the journal, a planned call). One test walks one window in one language;
// the display scale is the test program's (CMakeLists.txt runs the walk again at 150 %).
#pragma once

#include <QLocale>
#include <QPointer>
#include <set>

#include "foundation/records/call_deflection_records.h"
#include "foundation/records/call_forwarding_records.h"
#include "foundation/records/call_log_records.h"
#include "foundation/records/msn_records.h"
#include "foundation/records/voice_box_records.h"
#include "tests/app/planner/planner_fixture.h"
#include "tests/app/walk/window_walk.h"

namespace korvane::test {

// The network of the walk: every supplementary service a window offers a control for.
inline const std::string kWalkNetwork = [] {
    std::string network = kNetwork;
    const std::string services = "services = hold ect 3pty mwi";
    network.replace(network.find(services), services.size(),
                    "services = hold tp ect 3pty cf cd ccbs ccnr mwi");
    return network;
}();

// The buttons that close a dialog (OK, Cancel, Close): a walk over a dialog leaves them to
// the guard, which closes the dialog when its walk is done.
inline bool ClosesDialog(const walk::Control& control) {
    static const std::set<QString> closing = {"BtnOK",   "BtnCancel",     "BtnClose",
                                              "BtnCDOk", "BtnSoundClose", "BtnSoundCommit"};
    return closing.count(control.name) != 0;
}

// Walks a dialog that an activation of `outer` opened, before the guard closes it: looks at
// it and clicks each of its controls but those that close it.
inline void WalkDialog(walk::Walk& outer, QWidget& dialog, const std::string& name,
                       std::vector<walk::Rule> rules = {}) {
    walk::Scene scene = outer.Current();
    scene.window = name;
    scene.state = "open";
    walk::Walk inner(dialog, scene, std::move(rules), outer);
    std::set<QString> clicked;
    walk::Walk::Clicks how;
    QPointer<QWidget> shown(&dialog);
    how.leave = [shown](const walk::Control& control) {
        return shown == nullptr || !shown->isVisible() || ClosesDialog(control);
    };
    inner.ClickEach(inner.Look(), clicked, how);
    inner.ExpectEveryKnownFaultSeen();
}

class WindowWalk : public CallPlannerTest {
    // The walkers of the windows drive the fixture's telephone.
    friend class TelephoneWalker;
    friend class ListsWalker;
    friend class PlannerWalker;
    friend class OptionsWalker;
    friend class DialogsWalker;

  protected:
    WindowWalk() : CallPlannerTest(kWalkNetwork.c_str()) {}
    ~WindowWalk() override { QLocale::setDefault(QLocale::system()); }

    // Starts the telephone in `language` with the user's data.
    void startIn(walk::TextLanguage language,
                 const std::function<void(TEZRegistry&)>& settings = {}) {
        walk::ViewerLog();  // the help looks for its viewer once, at the start
        language_ = language;
        // The user's locale goes with the language (and is there before it, as at a start).
        const bool english = language == walk::TextLanguage::English;
        QLocale::setDefault(english ? QLocale(QLocale::English, QLocale::UnitedKingdom)
                                    : QLocale(QLocale::German, QLocale::Germany));
        startPlanner(settings);
        localize.SetLanguage(english ? "English" : "Default");
        fillUserData();
        pump([] { return false; }, 50);  // the windows follow the tables' notices
    }
    walk::Scene scene(const std::string& window, const std::string& state) const {
        return walk::Scene{window, state, language_};
    }
    bool english() const { return language_ == walk::TextLanguage::English; }

    // Phone-book entries (speed-dial keys on each bank, a few keys free), journal entries
    // and a planned call. Names in ASCII: a name is the user's, in no language.
    void fillUserData() {
        // The speed-dial keys call a party that refuses: each click is a whole call at once.
        const std::tuple<const char*, const char*, int, int> people[] = {
            {"Anna Berg", "400", 1, 0},
            {"Jens Albrecht", "400", 2, 0},
            {"Praxis Lange", "400", 3, 0},
            {"Werkstatt Kraus", "400", 4, 0},
            {"Kita Sonnenschein", "400", 0, 1},
            {"Hausverwaltung", "400", 5, 2},
            {"Thomas Maier", "0711 5566778", 0, 0},
        };
        for (const auto& [name, number, key, bank] : people) {
            TJTelefonbuchData& entry = addEntry(name, number);
            entry.SetSpeedDialKey(static_cast<std::uint8_t>(key));
            entry.SetSpeedDialShift(static_cast<std::uint8_t>(bank));
        }
        daemon->Telephony().PhoneBook().PostCurrent();
        for (const auto& [msn, name] : {std::pair{"5551", "Buero"}, {"5552", "Fax"}}) {
            auto& own = static_cast<TJMSNData&>(*daemon->Telephony().MsnTable().Append());
            own.SetMsn(msn);
            own.SetName(name);
            daemon->Telephony().MsnTable().PostCurrent();
        }
        TJTelefonbuchTable& contacts = daemon->Telephony().OutlookPhoneBook();
        for (const auto& [name, number] : {std::pair{"Berg, Anna (Privat)", "400"},
                                           {"Kraus, Peter (Mobiltelefon)", "0171 2345678"}}) {
            auto& entry = static_cast<TJTelefonbuchData&>(*contacts.Append());
            entry.SetName(name);
            entry.SetNumber(number);
            contacts.PostCurrent();
        }
        // The first call left a message in the message folder: it can be played.
        TJISDNCallLogTable& journal = daemon->CallLog();
        writeWave(std::filesystem::path(daemon->MessageDir) / "anna.wav");
        TDateTime time = EncodeDateTime(2024, 3, 11, 9, 14);
        for (const auto& [number, name, direction, seconds, message] :
             {std::tuple{"0301234567", "Anna Berg", 1, 754, "anna.wav"},
              {"03320377810", "", 0, 61, ""},
              {"02219876543", "", 0, 0, ""}}) {
            TCapiPartyNumber own;
            own.Digits = "5551";
            TCapiPartyNumber party;
            party.Digits = number;
            journal.AddCall(own, party, time, {}, 0x3490, name, "",
                            static_cast<std::uint8_t>(direction), seconds, seconds, 0, message,
                            false);
            time += 0.137;
        }
        plan("Angebot", "Anna Berg", "400", 0.5, false, "Rueckruf");
        // Two entries of each list: its delete button and its pop-up's take one each.
        for (const char* msn : {"5551", "5552"}) {
            auto& forwarding = static_cast<TJAwsData&>(*daemon->AwsTable().Append());
            forwarding.ServedNumber.Digits = msn;
            forwarding.ForwardedToNumber.Digits = "0301234567";
            forwarding.ForwardingType = kForwardUnconditional;
            forwarding.AwsState = jasDeactivateConfirmed;
            daemon->AwsTable().PostCurrent();
            auto& deflection =
                static_cast<TJCallDeflectionData&>(*daemon->CallDeflectionTable().Append());
            deflection.Active = 0;
            deflection.Msn = msn;
            deflection.Target.Digits = "0301234567";
            deflection.WeekDays.fill(255);
            daemon->CallDeflectionTable().PostCurrent();
        }
        auto& profile = static_cast<TJVoiceBoxData&>(*daemon->VoiceBoxTable().Append());
        daemon->SetVoiceBoxDefaults(profile);
        profile.Name = "Nachts";
        daemon->VoiceBoxTable().PostCurrent();
    }

    // What the user's lists hold: a click may change it.
    std::string listCounts() const {
        return "book " + std::to_string(daemon->Telephony().PhoneBook().RecordCount()) +
               " journal " + std::to_string(daemon->CallLog().RecordCount()) + " forwardings " +
               std::to_string(daemon->AwsTable().RecordCount()) + " deflections " +
               std::to_string(daemon->CallDeflectionTable().RecordCount()) + " profiles " +
               std::to_string(daemon->VoiceBoxTable().RecordCount()) + " planned " +
               std::to_string(table().RecordCount());
    }
    // A call on the panel's line, from the dial on: a call whose CONNECT_REQ the network
    // has not confirmed yet is still idle by its state, yet no new call can start there.
    bool busy(int slot) const {
        const std::uint32_t line = window->SlotLines.at(slot - 1);
        return line != 0 && daemon->Engine().GetLine(line).IsBusy();
    }
    bool anyCall() const { return busy(1) || busy(2); }
    // The engine waits for no answer of the network: what it asked for (a call, a hold, a
    // digit) has come about or failed, and the window has had the notice of it.
    bool settled() const { return daemon->Engine().PendingRequestCount() == 0; }
    // The panels' lines as the engine sees them: a window's state may follow from them.
    std::string linesText() const {
        std::string text = "lines";
        for (const int slot : {1, 2}) {
            text += (slot == 1 ? " " : "/") + std::to_string(stateOf(slot)) +
                    (busy(slot) && stateOf(slot) == kLineIdle ? " dialling" : "");
        }
        const std::size_t pending = daemon->Engine().PendingRequestCount();
        return text + (pending != 0 ? " waiting for " + std::to_string(pending) + " answers" : "");
    }
    // Ends every call on the telephone's lines, a call still being dialled too. A call given
    // up while it rang leaves the network's offer of a callback (CCNR), which the planner asks
    // about as it comes: the walk waits until the telephone has every offer the network made
    // (the step's restore then settles, and the question comes and goes there), so that it
    // belongs to this step and not to whichever later step a loaded machine brings it in.
    // A call the network ended by itself (a busy party) leaves its offer too: the wait for the
    // offers comes after every step, with or without a call left to end.
    void hangUpAll() {
        if (anyCall()) {
            for (const int slot : {1, 2}) {
                if (busy(slot)) {
                    daemon->Engine().HangUp(window->SlotLines.at(slot - 1), 0);
                }
            }
            ASSERT_TRUE(pump([&] { return !anyCall(); }, 15000)) << linesText();
        }
        settleCallbackOffers();
    }
    // Waits until the telephone has every callback offer the network made and the planner has
    // put it to the user, so that the question belongs to the step whose call it follows.
    void settleCallbackOffers() {
        ASSERT_TRUE(pump([&] { return callbackOffersTaken(); }, 15000))
            << "the telephone lacks a callback offer of the network: "
            << ::testing::PrintToString(sim.command("completion"));
        pump([] { return false; }, 50);  // the planner follows the journal's notices
    }
    // Every callback offer the network has made is in the telephone's journal of them.
    bool callbackOffersTaken() {
        for (const std::string& line : sim.command("completion")) {
            if (line.rfind("offer ", 0) == 0 &&
                daemon->Engine().Journal().FindByLinkage(
                    static_cast<std::uint32_t>(std::stoul(line.substr(6)))) == nullptr) {
                return false;
            }
        }
        return true;
    }

    // Hides the program's windows other than the walked one, as they were before an
    // activation showed them; shows the walked one again where an activation hid it.
    void hideOtherWindows(QWidget* walked) {
        for (QWidget* other :
             {static_cast<QWidget*>(hidden->ListsForm()),
              static_cast<QWidget*>(hidden->CallPlannerForm()), static_cast<QWidget*>(window)}) {
            if (other != walked && other->isVisible()) {
                other->hide();
            }
        }
        if (!walked->isVisible()) {
            walked->show();
        }
    }

    walk::TextLanguage language_ = walk::TextLanguage::German;
};

}  // namespace korvane::test
