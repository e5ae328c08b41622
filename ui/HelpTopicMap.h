// Help context numbers of the main window's eight numeric fields.
//
// Each field carries its number in the dynamic property "HelpContext"; F1 in
// the field opens the topic mapped to that number in TorvelAngleHelp.chm.
// The help project (help/TorvelAngleHelp.hhp) reads this very file to build
// the help file's context map, so the program and its help cannot disagree.
// Keep one "inline constexpr int NAME = number;" per line.
#pragma once

namespace HelpTopicMap {

inline constexpr int IDH_FIRST_UNTWISTED_CHAIN_LENGTH = 4208;
inline constexpr int IDH_LAST_UNTWISTED_CHAIN_LENGTH = 4224;
inline constexpr int IDH_REVOLUTIONS_TEST_COUNT = 4240;
inline constexpr int IDH_THRESHOLD_COLLISION_ANGLE = 4256;
inline constexpr int IDH_LINKS_IN_UNTWISTED_CHAIN = 4288;
inline constexpr int IDH_COLLISION_ANGLE = 4304;
inline constexpr int IDH_ELAPSED_TIME_BETWEEN_CONTACT = 4320;
inline constexpr int IDH_TORVEL_REVOLUTIONS_BETWEEN_CONTACT = 4336;

} // namespace HelpTopicMap
