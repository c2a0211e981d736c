// The call daemon's messages to the user in the string tables (data/lang/*/daemon.txt): their
// words come in the user's language, with the reasons of errors.txt inserted.
#pragma once

#include <cstdint>

namespace korvane {

inline constexpr std::uint32_t MSG_TONE_FILE_NOT_PLAYED = 52000;
inline constexpr std::uint32_t MSG_MIXER_NOT_OPENED = 52001;
inline constexpr std::uint32_t MSG_FOLDER_NOT_ABSOLUTE = 52002;
inline constexpr std::uint32_t MSG_SETTINGS_NOT_READ = 52003;
// Inserts: the store's problem, then why the damaged file could not be put aside.
inline constexpr std::uint32_t MSG_SETTINGS_DAMAGED_NOT_ASIDE = 52004;
inline constexpr std::uint32_t MSG_SETTINGS_DAMAGED_ASIDE = 52005;
inline constexpr std::uint32_t MSG_NOT_STARTED = 52008;
inline constexpr std::uint32_t MSG_STOP_FAILED = 52009;
// Inserts: file, byte offset of the damage, number of records kept. MSG_TABLE_COPY_KEPT or
// MSG_TABLE_NOT_WRITTEN follows in the same report.
inline constexpr std::uint32_t MSG_TABLE_DAMAGED = 52010;
inline constexpr std::uint32_t MSG_TABLE_COPY_KEPT = 52011;
// Takes the place of MSG_TABLE_COPY_KEPT when the copy failed; the table is then barred from
// saving until the database is opened again.
inline constexpr std::uint32_t MSG_TABLE_NOT_WRITTEN = 52016;
// Inserts: the problem, then why the file could not be moved. The next text is its counterpart
// after a successful move.
inline constexpr std::uint32_t MSG_TABLE_UNREAD_KEPT = 52012;
inline constexpr std::uint32_t MSG_TABLE_UNREAD_ASIDE = 52013;
inline constexpr std::uint32_t MSG_TABLE_LINK_KEPT = 52014;
inline constexpr std::uint32_t MSG_TABLE_LINK_ASIDE = 52015;
inline constexpr std::uint32_t MSG_PHONE_BOOK_NOT_SAVED = 52020;
// Stands in front of the reason, which the daemon appends after a space.
inline constexpr std::uint32_t MSG_JOURNAL_NOT_SAVED = 52021;
inline constexpr std::uint32_t MSG_AWS_NOT_SAVED = 52022;
inline constexpr std::uint32_t MSG_CD_NOT_SAVED = 52023;
inline constexpr std::uint32_t MSG_CALL_PLANNER_NOT_SAVED = 52024;
inline constexpr std::uint32_t MSG_VOICE_BOX_NOT_SAVED = 52025;
inline constexpr std::uint32_t MSG_CALLS_NOT_KEPT = 52026;
inline constexpr std::uint32_t MSG_PROVIDER_SLOT_NOT_OPENED = 52030;
inline constexpr std::uint32_t MSG_RUNNING_INSTANCE_SILENT = 52031;
inline constexpr std::uint32_t MSG_CHANNEL_NOT_OPENED = 52032;
inline constexpr std::uint32_t MSG_CHANNEL_BUSY = 52033;
inline constexpr std::uint32_t MSG_HAND_OVER_INCOMPLETE = 52034;
inline constexpr std::uint32_t MSG_DATA_FOLDER_NOT_WRITABLE = 52035;
inline constexpr std::uint32_t MSG_DATA_FOLDER_NOTHING_SAVED = 52036;
inline constexpr std::uint32_t MSG_NO_SOUND_DEVICES = 52037;
// Inserts: the folder, its owner's user id and the effective user id of this process.
inline constexpr std::uint32_t MSG_RUNTIME_FOLDER_OF_OTHER_USER = 52038;

}  // namespace korvane
