// SPDX-License-Identifier: MIT
// The replacement on Windows, in process: each way, and what a Windows user meets (a read-only
// file, one open elsewhere, hard links, a device, a folder, a name in any script, a long path).
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "file_kind.h"
#include "path_text.h"
#include "replace.h"
#include "stream.h"
#include "support/convert_support.h"
#include "system_reason.h"
#include "win32_support.h"

namespace {

using tarnwick::SystemReason;
using tarnwick::TOpenFailure;
using tarnwick::TOutputStream;
using tarnwick::TReplacement;
using tarnwick::win32::Wide;
using TWay = TReplacement::TWay;
using TStep = TReplacement::TStep;

class ReplaceWin32Test : public tarnwick::testing::TempFolderTest {
 protected:
  // Writes `bytes` through a replacement of `path` and commits it.
  TReplacement::TResult Replace(const std::string& path, const std::string& bytes,
                                TWay* way = nullptr) {
    TOpenFailure failure;
    std::unique_ptr<TReplacement> r = TReplacement::Begin(path, &failure);
    if (!r) {
      ADD_FAILURE() << "Begin: " << static_cast<int>(failure.reason) << ", "
                    << SystemReason(failure.error);
      return {};
    }
    if (way != nullptr) *way = r->Way();
    DWORD put = 0;
    EXPECT_TRUE(WriteFile(tarnwick::win32::HandleOf(r->Descriptor()), bytes.data(),
                          static_cast<DWORD>(bytes.size()), &put, nullptr));
    TReplacement::TResult result = r->Commit();
    if (!result.ok) {
      ADD_FAILURE() << "Commit: step " << static_cast<int>(result.step) << ", "
                    << SystemReason(result.error);
    }
    return result;
  }

  TOpenFailure BeginFails(const std::string& path) {
    TOpenFailure failure;
    EXPECT_EQ(TReplacement::Begin(path, &failure), nullptr) << path;
    return failure;
  }

  // The name of the first temporary file in the folder, or empty.
  std::string Temporaries() const {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(Wide(Path(".tarnwick-*")).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return {};
    FindClose(find);
    return tarnwick::win32::Utf8(data.cFileName);
  }

  DWORD Attributes(const std::string& name) const {
    return GetFileAttributesW(Wide(Path(name)).c_str());
  }
};

TEST_F(ReplaceWin32Test, NewFileIsMovedIntoPlaceAndNothingIsLeftBeside) {
  TWay way{};
  EXPECT_TRUE(Replace(Path("new.txt"), "new content", &way).ok);
  EXPECT_EQ(way, TWay::kCreate);
  EXPECT_EQ(Read("new.txt"), "new content");
  EXPECT_EQ(Entries(), "new.txt");
}

TEST_F(ReplaceWin32Test, ExistingFileIsReplacedAndKeepsItsAttributes) {
  Write("old.txt", "old content that is longer");
  ASSERT_TRUE(SetFileAttributesW(Wide(Path("old.txt")).c_str(),
                                 FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  TWay way{};
  EXPECT_TRUE(Replace(Path("old.txt"), "new", &way).ok);
  EXPECT_EQ(way, TWay::kExchange);
  EXPECT_EQ(Read("old.txt"), "new");
  EXPECT_TRUE(Attributes("old.txt") & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(Entries(), "old.txt");
}

TEST_F(ReplaceWin32Test, AbandonedReplacementLeavesTheFileAndNoTemporaryFile) {
  Write("kept.txt", "old");
  for (const std::string name : {"kept.txt", "none.txt"}) {
    TOpenFailure failure;
    std::unique_ptr<TReplacement> r = TReplacement::Begin(Path(name), &failure);
    ASSERT_NE(r, nullptr);
    DWORD put = 0;
    WriteFile(tarnwick::win32::HandleOf(r->Descriptor()), "new", 3, &put, nullptr);
    // Marked for deletion while it is written: the process may end at any moment.
    r.reset();
  }
  EXPECT_EQ(Read("kept.txt"), "old");
  EXPECT_EQ(Entries(), "kept.txt");
}

TEST_F(ReplaceWin32Test, ReadOnlyFileIsRefusedWithItsReason) {
  Write("ro.txt", "old");
  ASSERT_TRUE(SetFileAttributesW(Wide(Path("ro.txt")).c_str(), FILE_ATTRIBUTE_READONLY));
  const TOpenFailure failure = BeginFails(Path("ro.txt"));
  EXPECT_EQ(failure.reason, TOpenFailure::TReason::kSystem);
  EXPECT_EQ(SystemReason(failure.error), "Access is denied: the file is read-only");
  EXPECT_EQ(Read("ro.txt"), "old");
  EXPECT_EQ(Entries(), "ro.txt");
  SetFileAttributesW(Wide(Path("ro.txt")).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Another program has the file open, sharing reading only, or reading and writing but not its
// removal (which the replacement needs): refused before the conversion, in Windows' words.
TEST_F(ReplaceWin32Test, FileOpenElsewhereWithoutSharingIsRefused) {
  Write("busy.txt", "old");
  for (const DWORD sharing : {DWORD{FILE_SHARE_READ}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE}}) {
    HANDLE other = CreateFileW(Wide(Path("busy.txt")).c_str(), GENERIC_READ, sharing, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    const TOpenFailure failure = BeginFails(Path("busy.txt"));
    CloseHandle(other);
    EXPECT_EQ(failure.reason, TOpenFailure::TReason::kSystem) << sharing;
    EXPECT_EQ(failure.error, ERROR_SHARING_VIOLATION) << sharing;
  }
  EXPECT_EQ(Read("busy.txt"), "old");
  EXPECT_EQ(Entries(), "busy.txt");
}

TEST_F(ReplaceWin32Test, HardLinkedFileIsCopiedIntoSoThatEveryNameShowsTheNewContent) {
  Write("a.txt", "old content, longer than the new");
  ASSERT_TRUE(CreateHardLinkW(Wide(Path("b.txt")).c_str(), Wide(Path("a.txt")).c_str(), nullptr));
  TWay way{};
  EXPECT_TRUE(Replace(Path("a.txt"), "new", &way).ok);
  EXPECT_EQ(way, TWay::kCopy);
  EXPECT_EQ(Read("a.txt"), "new");
  EXPECT_EQ(Read("b.txt"), "new");
  EXPECT_EQ(Entries(), "a.txt b.txt");
}

TEST_F(ReplaceWin32Test, DevicesAndFoldersAreRefused) {
  ASSERT_TRUE(CreateDirectoryW(Wide(Path("sub")).c_str(), nullptr));
  EXPECT_EQ(BeginFails(Path("sub")).reason, TOpenFailure::TReason::kFolder);
  EXPECT_EQ(BeginFails("NUL").reason, TOpenFailure::TReason::kNotRegular);
  EXPECT_EQ(BeginFails(Path("missing\\x.txt")).error, ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(Entries(), "sub");

  // A pipe is refused without being opened: its one instance is still free for a client after.
  const std::wstring pipe = L"\\\\.\\pipe\\tarnwick-test-" + std::to_wstring(GetCurrentProcessId());
  HANDLE server = CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_NOWAIT,
                                   1, 0, 0, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  EXPECT_EQ(BeginFails(tarnwick::win32::Utf8(pipe)).reason, TOpenFailure::TReason::kNotRegular);
  HANDLE client = CreateFileW(pipe.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(client, INVALID_HANDLE_VALUE);
  if (client != INVALID_HANDLE_VALUE) CloseHandle(client);
  CloseHandle(server);
}

TEST_F(ReplaceWin32Test, FileThatAppearsMeanwhileStaysAndTheOutputIsKept) {
  TOpenFailure failure;
  std::unique_ptr<TReplacement> r = TReplacement::Begin(Path("late.txt"), &failure);
  ASSERT_NE(r, nullptr);
  DWORD put = 0;
  WriteFile(tarnwick::win32::HandleOf(r->Descriptor()), "new", 3, &put, nullptr);
  Write("late.txt", "theirs");
  const TReplacement::TResult result = r->Commit();
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.step, TStep::kOutputChanged);
  EXPECT_EQ(Read("late.txt"), "theirs");
  ASSERT_FALSE(result.keptAt.empty());
  HANDLE kept = CreateFileW(Wide(result.keptAt).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(kept, INVALID_HANDLE_VALUE);
  char bytes[8] = {};
  ReadFile(kept, bytes, sizeof bytes, &put, nullptr);
  CloseHandle(kept);
  EXPECT_EQ(std::string(bytes, put), "new");
}

TEST_F(ReplaceWin32Test, PathThatNamesAnotherFileAtTheCommitIsLeftAlone) {
  Write("swap.txt", "old");
  TOpenFailure failure;
  std::unique_ptr<TReplacement> r = TReplacement::Begin(Path("swap.txt"), &failure);
  ASSERT_NE(r, nullptr);
  DWORD put = 0;
  WriteFile(tarnwick::win32::HandleOf(r->Descriptor()), "new", 3, &put, nullptr);
  ASSERT_TRUE(MoveFileW(Wide(Path("swap.txt")).c_str(), Wide(Path("moved.txt")).c_str()));
  Write("swap.txt", "another");
  const TReplacement::TResult result = r->Commit();
  EXPECT_EQ(result.step, TStep::kOutputChanged);
  EXPECT_EQ(Read("swap.txt"), "another");
  EXPECT_EQ(Read("moved.txt"), "old");
  EXPECT_FALSE(result.keptAt.empty());
}

TEST_F(ReplaceWin32Test, NamesInAnyScriptAndLongPathsAreTheirOwn) {
  const std::string name = "\xc3\xa9t\xc3\xa9 \xd0\xb6\xe6\x97\xa5.txt";  // "été ж日.txt"
  EXPECT_TRUE(Replace(Path(name), "utf-8").ok);
  EXPECT_NE(GetFileAttributesW(Wide(Path(name)).c_str()), INVALID_FILE_ATTRIBUTES);

  std::string deep = dir_.string();
  for (int k = 0; k < 6; ++k) {
    deep += "\\" + std::string(50, static_cast<char>('a' + k));
    ASSERT_TRUE(CreateDirectoryW(Wide("\\\\?\\" + deep).c_str(), nullptr));
  }
  const std::string file = deep + "\\" + std::string(40, 'x') + ".txt";
  ASSERT_GT(file.size(), 300u);
  EXPECT_TRUE(Replace(file, "long").ok);
  EXPECT_TRUE(Replace(file, "longer").ok);
  EXPECT_NE(GetFileAttributesW(Wide("\\\\?\\" + file).c_str()), INVALID_FILE_ATTRIBUTES);
  std::error_code ignored;
  std::filesystem::remove_all(
      std::filesystem::path(Wide("\\\\?\\" + dir_.string() + "\\" + std::string(50, 'a'))),
      ignored);
}

// A step that fails late, injected through the step hook: what the result says and what stays.
TEST_F(ReplaceWin32Test, LateFailuresSayWhatTheOutputHolds) {
  using TOutput = TReplacement::TOutput;
  struct TCase {
    const char* name;
    bool linked;  // the output has a second name (the copy way)
    bool exists;  // the output exists (else it is created)
    TStep failing;
    TOutput output;   // what the result says the path holds
    const char* now;  // what the path holds then
    bool kept;        // the whole output is kept under its temporary name
  };
  const TCase cases[] = {
      {"new, flush", false, false, TStep::kSyncTemporary, TOutput::kUnchanged, "<missing>", false},
      {"new, move", false, false, TStep::kRename, TOutput::kUnchanged, "<missing>", false},
      {"replaced, ReplaceFileW", false, true, TStep::kRename, TOutput::kUnchanged, "old", false},
      {"replaced, flush after", false, true, TStep::kSyncOutput, TOutput::kNotDurable, "new",
       false},
      {"linked, lock", true, true, TStep::kLock, TOutput::kUnchanged, "old", false},
      {"linked, copy", true, true, TStep::kCopy, TOutput::kIncomplete, "old", true},
      {"linked, flush", true, true, TStep::kSyncOutput, TOutput::kIncomplete, "new", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = Path("out.txt");
    if (c.exists) Write("out.txt", "old");
    if (c.linked) {
      ASSERT_TRUE(CreateHardLinkW(Wide(Path("second.txt")).c_str(), Wide(out).c_str(), nullptr));
    }
    TOpenFailure failure;
    std::unique_ptr<TReplacement> r = TReplacement::Begin(
        out, &failure, [&](TStep step) { return step == c.failing ? ERROR_DISK_FULL : 0; });
    ASSERT_NE(r, nullptr);
    DWORD put = 0;
    WriteFile(tarnwick::win32::HandleOf(r->Descriptor()), "new", 3, &put, nullptr);
    const TReplacement::TResult result = r->Commit();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.step, c.failing);
    EXPECT_EQ(result.error, ERROR_DISK_FULL);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(Read("out.txt"), c.now);
    EXPECT_EQ(!result.keptAt.empty(), c.kept);
    if (!result.keptAt.empty()) {
      EXPECT_EQ(Read(std::filesystem::path(result.keptAt).filename().string()), "new");
      DeleteFileW(Wide(result.keptAt).c_str());
    }
    DeleteFileW(Wide(out).c_str());
    DeleteFileW(Wide(Path("second.txt")).c_str());
    EXPECT_EQ(Entries(), "");  // nothing else left behind
  }
}

// Where ReplaceFileW is refused, or another program holds the old file for a moment, the file is
// replaced all the same, and nothing is left but what the result names. Each case acts through the
// hook just before the rename.
TEST_F(ReplaceWin32Test, ReplacementThatWindowsRefusesLeavesEachFileWhereTheResultSays) {
  using TOutput = TReplacement::TOutput;
  struct TCase {
    const char* name;
    // Done at the rename; returns the error the step then fails with (0: none).
    std::function<int(int call)> act;
    bool ok;
    TOutput output;
    const char* now;        // what the path holds then
    const char* displaced;  // what the result's displaced file holds (null: there is none)
    bool kept;              // the whole output is kept under its temporary name
  };
  // ReplaceFileW stopped halfway: the old file under its second name (the temporary file's with
  // ".old"), the new one not in its place.
  const auto halfway = [this] {
    const std::string temporary = Temporaries();
    const std::string backup = temporary.substr(0, temporary.size() - 4) + ".old.tmp";
    EXPECT_TRUE(MoveFileW(Wide(Path("out.txt")).c_str(), Wide(Path(backup)).c_str()));
    return backup;
  };
  const TCase cases[] = {
      // No ReplaceFileW on this file system: renamed over the old file instead.
      {"renamed over", [](int call) { return call == 0 ? ERROR_NOT_SUPPORTED : 0; }, true,
       TOutput::kUnchanged, "new", nullptr, false},
      // The old file is moved back: the path holds it as before.
      {"stopped halfway",
       [&](int) {
         halfway();
         return ERROR_UNABLE_TO_MOVE_REPLACEMENT_2;
       },
       false, TOutput::kUnchanged, "old", nullptr, false},
      // The old file cannot go back (another program has it open): the path holds nothing, and
      // the result says where both files are.
      {"stopped halfway, the old file held",
       [&](int) {
         HANDLE held = CreateFileW(Wide(Path(halfway())).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
         EXPECT_NE(held, INVALID_HANDLE_VALUE);
         std::thread([held] {
           Sleep(150);
           CloseHandle(held);
         }).detach();
         return ERROR_UNABLE_TO_MOVE_REPLACEMENT_2;
       },
       false, TOutput::kMovedAway, "<missing>", "old", true},
      // A virus scanner that opens the old file for a moment: tried again until it lets go.
      {"old file held a moment",
       [this](int) {
         HANDLE held =
             CreateFileW(Wide(Path("out.txt")).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
         EXPECT_NE(held, INVALID_HANDLE_VALUE);
         std::thread([held] {
           Sleep(150);
           CloseHandle(held);
         }).detach();
         return 0;
       },
       true, TOutput::kUnchanged, "new", nullptr, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Write("out.txt", "old");
    int calls = 0;
    TOpenFailure failure;
    std::unique_ptr<TReplacement> r = TReplacement::Begin(
        Path("out.txt"), &failure,
        [&](TStep step) { return step == TStep::kRename ? c.act(calls++) : 0; });
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->Way(), TWay::kExchange);
    DWORD put = 0;
    WriteFile(tarnwick::win32::HandleOf(r->Descriptor()), "new", 3, &put, nullptr);
    const TReplacement::TResult result = r->Commit();
    EXPECT_EQ(result.ok, c.ok) << SystemReason(result.error);
    if (!result.ok) {
      EXPECT_EQ(result.output, c.output);
    }
    EXPECT_EQ(Read("out.txt"), c.now);
    const auto name = [](const std::string& path) {
      return std::filesystem::path(path).filename().string();
    };
    EXPECT_EQ(result.displaced.empty(), c.displaced == nullptr);
    if (c.displaced != nullptr && !result.displaced.empty()) {
      EXPECT_EQ(Read(name(result.displaced)), c.displaced);
    }
    EXPECT_EQ(!result.keptAt.empty(), c.kept);
    if (c.kept && !result.keptAt.empty()) {
      EXPECT_EQ(Read(name(result.keptAt)), "new");
    }
    Sleep(200);  // what the case holds lets go
    // Nothing is left but what the result names.
    for (const std::string& named : {result.keptAt, result.displaced, result.leftover}) {
      if (!named.empty()) DeleteFileW(Wide(named).c_str());
    }
    DeleteFileW(Wide(Path("out.txt")).c_str());
    EXPECT_EQ(Entries(), "");
  }
}

// A Windows name may hold a lone surrogate, which UTF-8 cannot: such a name is refused, never made
// another name (U+FFFD).
TEST(Utf8Exactly, TakesEveryNameUtf8CanHoldAndNoOther) {
  struct TCase {
    std::wstring name;
    const char* utf8;  // null: refused
  };
  const TCase cases[] = {
      {L"", ""},
      {L"plain.txt", "plain.txt"},
      {L"\u00e9t\u00e9 \u0436", "\xc3\xa9t\xc3\xa9 \xd0\xb6"},
      {L"\U0001F600.txt", "\xf0\x9f\x98\x80.txt"},  // a pair of surrogates
      {std::wstring(L"a") + wchar_t(0xD800) + L".txt", nullptr},
      {std::wstring(L"a") + wchar_t(0xDC00) + L".txt", nullptr},
      {std::wstring(L"a.txt") + wchar_t(0xDBFF), nullptr},
      {std::wstring(1, wchar_t(0xDC00)) + wchar_t(0xD800), nullptr},  // a pair the wrong way round
  };
  for (const TCase& c : cases) {
    std::string utf8 = "unchanged";
    const bool taken = tarnwick::win32::Utf8Exactly(c.name, &utf8);
    EXPECT_EQ(taken, c.utf8 != nullptr) << tarnwick::win32::Utf8(c.name);
    EXPECT_EQ(utf8, c.utf8 != nullptr ? c.utf8 : "unchanged");
  }
}

TEST_F(ReplaceWin32Test, SystemReasonIsTheSystemsOwnSentence) {
  EXPECT_FALSE(SystemReason(ERROR_SHARING_VIOLATION).empty());
  EXPECT_NE(SystemReason(ERROR_SHARING_VIOLATION).back(), '.');
  EXPECT_EQ(SystemReason(ERROR_SHARING_VIOLATION).find('\n'), std::string::npos);
}

TEST_F(ReplaceWin32Test, OutputStreamReplacesOnlyAtTheCommit) {
  Write("out.txt", "old");
  tarnwick::TOpened<TOutputStream> out = TOutputStream::Replacing(Path("out.txt"));
  ASSERT_NE(out.stream, nullptr);
  const std::string bytes(100000, 'z');
  ASSERT_TRUE(out.stream->WriteBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                     static_cast<std::int64_t>(bytes.size())));
  EXPECT_EQ(Read("out.txt"), "old");
  ASSERT_TRUE(out.stream->Commit());
  EXPECT_EQ(Read("out.txt"), bytes);
  EXPECT_EQ(Entries(), "out.txt");
}

}  // namespace
