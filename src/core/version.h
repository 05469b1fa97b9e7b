// The version text and the project notice shown on the title line, in the
// log and in every notice.
#pragma once

// Shown on the title line, written in the log's start and end lines and in
// every notice. The trailing blank belongs to it.
inline constexpr char kVersionText[] = "0.02l ";
// Columns 63 to 80 of the title line and the notice behind the tear line.
inline constexpr char kAuthorNotice[] = "Freie Linuxversion";
