// The platform seam: the host's file services in place of those the program
// was designed for. The rest of the program includes this header alone, and
// only the files of os/ speak to the operating system.
//
// Every path stays in the form in which the program holds and shows it
// (backslashes, a drive letter, upper case); only where it reaches the file
// system is it mapped, by the lookup of os/path_map.h.
//
//   concern            header              offers
//   the stat record    os/file_state.h     FileState
//   path mapping       os/path_map.h       HostPath, GetFileState, ForgetPathLookups,
//                                          BeginMessageRound, EndMessageRound,
//                                          kHiddenPrefix
//   file streams       os/streams.h        File (CreateFresh, CreateTemporary), TemporaryFile,
//                                          OpenMode, FileExists
//   directories        os/dir_search.h     FindMsgFiles, Stamp, IsLaterThan,
//                                          GetLastWriteStamp, ListFileNames,
//                                          IsWritableDirectory
//   whole files        os/replace_move.h   MoveOverTakingTargetMode, MoveOverKeepingOwnMode,
//                                          MoveFileNoReplace, NoReplaceMove, RemoveFile,
//                                          TruncateFile, SetModifiedNow
//   the marker         os/marker.h         MakeNextMarker, PutMarkerInPlace, RecreateEmptyFile
//   the run lock       os/run_lock.h       LockRunFile, UnlockRunFile
//   crashmail's lock   os/tosser_lock.h    LockTosser, UnlockTosser, TosserLockPath
//   the terminal       os/terminal.h       StdoutAndStderrAreOneTerminal, StdoutIsTerminal,
//                                          IgnoreBrokenPipe
//   the working dir    os/working_dir.h    EnterDirectory, WorkingDirectoryPath,
//                                          WorkingDirectoryOwner, EffectiveUser, UserName
//
// Beneath them, for os/ alone: os/descriptor.h (reads and writes on a
// descriptor, and the stdio stream over one), os/name_index.h (which names
// each directory holds) and os/entries.h (the only calls that make, remove
// and rename entries, each keeping the name index true).
#pragma once

// Platform layer.
#include "os/dir_search.h"
#include "os/file_state.h"
#include "os/marker.h"
#include "os/path_map.h"
#include "os/replace_move.h"
#include "os/run_lock.h"
#include "os/streams.h"
#include "os/terminal.h"
#include "os/tosser_lock.h"
#include "os/working_dir.h"
