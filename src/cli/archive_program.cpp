// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/archive_program.h"

#include <pthread.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <climits>
#include <csignal>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <sstream>

#include "archive/archive_error.h"
#include "archive/boot_keeping.h"
#include "archive/boot_table.h"
#include "archive/frame_reading.h"
#include "archive/import_log.h"
#include "archive/open_archive.h"
#include "archive/station_name.h"
#include "archive/station_rename.h"
#include "cli/command_line.h"
#include "cli/forward_commands.h"
#include "cli/log_summary.h"
#include "core/atomic_file.h"
#include "core/limits/limits_file.h"
#include "core/parser.h"
#include "mission/json_names.h"
#include "mission/mission_export.h"
#include "mission/mission_limits.h"
#include "present/format.h"

namespace teska::cli {
namespace {

using namespace teska::archive;
using namespace teska::mission;
using Json = nlohmann::ordered_json;

// Exit code for wrong usage. Run maps every non-zero exit that CLI11 reports while parsing to this
// value, and the usage errors found after parsing return it too: a second "-" for add, or a limits
// file that cannot be read.
constexpr int UsageExitCode = 2;
// Starts every message on standard error and the version line, so each message names the program
// it came from.
constexpr const char* ProgramName = "teska-archive";
constexpr const char* ProgramSummary =
    "Keeps every SYST and MEMS frame of a TESKA-5 mission in one archive file: each frame once by its "
    "boot and mission time, with every copy of it received and every reception (station, UTC time) "
    "with each log and line that holds it.";

// Gives one JSON object on one line. Callers add the line end themselves, so each object stays on
// its own line of output.
std::string Dump(const Json& json) {
  return mission::JsonLine(json);
}

// Writes an absent time as JSON null rather than leaving the key out, so every object has the same
// keys.
Json UtcOrNull(const std::optional<UtcNanos>& time) {
  return time ? Json(FormatUtc(*time)) : Json(nullptr);
}

// Puts a count before the singular or plural noun: 1 gives "1 time", while 0 and 3 give "0 times"
// and "3 times".
std::string Plural(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Channel names are stored padded with trailing spaces; cutting them off turns "ab  " into "ab". A
// name made only of spaces becomes empty: npos + 1 wraps to 0 and erase(0) clears the string. The
// channel must be a valid index into FixedChannels(); it is not checked here.
std::string ChannelName(int channel) {
  std::string name = FixedChannels()[static_cast<std::size_t>(channel)].Name;
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

// The suggested command puts the other boot first and the suspect boot second. That matches
// --join, which files the second boot's frames under the first.
std::string SuspectLine(const ClockSuspect& suspect) {
  return "boot " + std::to_string(suspect.Boot) + ": clock of station " + suspect.Station + " off by about " +
         std::to_string(suspect.Seconds) + " s? (its frames are those of boot " +
         std::to_string(suspect.Other) + "; teska-archive boots --join " + std::to_string(suspect.Other) +
         " " + std::to_string(suspect.Boot) + " files them there)";
}

// The standard input marker is shown in words; any other log is shown as its path.
std::string ShownLog(const std::string& log) {
  return log == StandardInputLog ? std::string("standard input") : log;
}

// CLI11 validators return an empty string for valid text and a message otherwise. value_or("")
// turns "no problem found" into "valid".
std::string CheckSeparator(const std::string& text) {
  return DecimalSeparatorProblem(text).value_or("");
}

std::string CheckStation(const std::string& text) {
  return archive::StationNameProblem(text);
}

// Add dereferences ReadZoneOffset on the --assume-zone text without a check. That holds only
// because this validator rejects unreadable text and the "+00:00" default reads.
std::string CheckZone(const std::string& text) {
  return ReadZoneOffset(text) ? std::string() : "expects +hh:mm or -hh:mm";
}

// A limit of --from / --to: a mission time in seconds, or a UTC time.
struct Limit {
  // ReadLimit sets exactly one of these two; the other stays empty.
  std::optional<double> MissionTime;
  std::optional<UtcNanos> Utc;
};

// The text is tried as a decimal first, so a bare number such as "3600" is always a mission time.
// Only text that is not a decimal is tried as a UTC time, and text that is neither gives nullopt.
std::optional<Limit> ReadLimit(const std::string& text) {
  if (const auto seconds = ReadDecimal(text)) return Limit{seconds, std::nullopt};
  if (const auto utc = ReadUtcArgument(text)) return Limit{std::nullopt, utc};
  return std::nullopt;
}

// Puts --from and --to, already checked, into a query of an export or of the excursions:
// each end a mission time or a UTC time, none where the option was not given.
template <typename Query>
void SetRange(const std::string& from, const std::string& to, Query& query) {
  // An empty string means the option was not given, and the query keeps its own defaults for that
  // end. ReadLimit is dereferenced unchecked: CheckLimit must have accepted the text. Both fields
  // of an end are assigned, so the kind that was not given is cleared.
  if (!from.empty()) {
    const Limit start = *ReadLimit(from);
    query.FromTime = start.MissionTime;
    query.FromUtc = start.Utc;
  }
  if (!to.empty()) {
    const Limit end = *ReadLimit(to);
    query.ToTime = end.MissionTime;
    query.ToUtc = end.Utc;
  }
}

// The validator behind --from and --to. It accepts exactly the texts that SetRange can later read
// without a check.
std::string CheckLimit(const std::string& text) {
  return ReadLimit(text) ? std::string()
                         : "expects a mission time in seconds or a UTC time (YYYY-MM-DD[Thh:mm:ss])";
}

// Count and Plural build the same text; the import, check and remove reports use Count.
std::string Count(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Only called with at least one line, but 0 would read "0 lines ..." through the plural branch.
std::string UnknownZoneNote(std::uint64_t lines) {
  return lines == 1 ? std::string(
                          "1 line names a time zone this program does not know (such as EST) and has no "
                          "reception time")
                    : std::to_string(lines) +
                          " lines name a time zone this program does not know (such as EST) and have no "
                          "reception time";
}

// TESKA_VERSION is pasted next to a string literal, so it must expand to a string literal itself.
// require_subcommand(1) demands exactly one subcommand. RunChosen relies on this when it falls
// through to backup.
void DescribeProgram(CLI::App& app) {
  app.set_version_flag("--version", std::string(ProgramName) + " " TESKA_VERSION);
  app.require_subcommand(1);
  app.footer(
      "Exit status: 0 done, 1 a log or the archive failed (each named on standard error), 2 wrong usage, "
      "130 / 143 interrupted (the running import rolled back). More in teska-archive(1).");
}

// Every command's first argument.
void DeclareArchive(CLI::App& command, std::string& archive) {
  // A required positional argument. The empty type name keeps a type word out of the help's usage
  // line.
  command.add_option("ARCHIVE", archive, "The archive file")->required()->type_name("");
}

// The export formats as --format names them.
std::vector<std::string> FormatNames() {
  // Names in the order of ExportFormats. --format checks against this list and shows it in its
  // help.
  std::vector<std::string> names;
  for (const NamedExportFormat& format : ExportFormats) names.emplace_back(format.Name);
  return names;
}

// "csv (the window's export layout), json or influx"
std::string FormatChoices() {
  // With three formats, i = 0 adds no separator, i = 1 adds ", " and i = 2 adds " or ", which
  // gives "a (note), b or c". A single format gives just its name and note, if any.
  std::string text;
  for (std::size_t i = 0; i < ExportFormats.size(); ++i) {
    if (i > 0) text += i + 1 == ExportFormats.size() ? " or " : ", ";
    text += ExportFormats[i].Name;
    if (!ExportFormats[i].Note.empty()) text += " (" + std::string(ExportFormats[i].Note) + ")";
  }
  return text;
}

// "csv|json|influx"
std::string FormatNamesJoined() {
  // Joins the names with "|" and puts nothing before the first, for the type name in the help.
  std::string text;
  for (const std::string& name : FormatNames()) text += (text.empty() ? "" : "|") + name;
  return text;
}

// Values bound to the add command's options. Station is set to the host name in DeclareAdd before
// its option is declared. The zone default reads as UTC.
struct AddOptions {
  std::string Archive;
  std::vector<std::string> Logs;
  std::string Station;
  std::string Zone = "+00:00";
  bool Json = false;
};

// Values bound to the limits command's options. The Level default must be one of the names --level
// accepts, and Limits treats anything but "critical" as the warning level.
struct LimitsOptions {
  std::string Archive;
  std::string LimitsFile;
  std::string Level{limits::LevelName(limits::LimitLevel::Warning)};
  std::string From, To;
  std::string Format = "csv";
  std::string Separator;
};

// Values bound to the export command's options. An empty Boot means frames of every boot. Format's
// default must be among FormatNames() to pass the --format check.
struct ExportOptions {
  std::string Archive;
  std::string Kind;
  std::optional<BootId> Boot;
  std::string From, To;
  std::string Format{NameOf(ExportFormat::Csv)};
  std::string Output;
  std::string Separator;
};

// CLI11 writes the parsed options straight into the members below through references taken by the
// Declare methods. So the declarations must run before parsing, and the Run methods read the
// members only afterwards. Only one subcommand is parsed per run, so several commands share
// members such as archive_ and json_.
class Program {
 public:
  // Keeps references to the environment and the two streams, and hands them to forward_ as well.
  // The caller must keep all three alive while the Program is used.
  Program(const ArchiveEnvironment& environment, std::ostream& out, std::ostream& err)
      : environment_(environment), out_(out), err_(err), forward_(environment, out, err) {}

  int Run(int argc, const char* const* argv);

 private:
  // The subcommands, each parsed or not.
  struct Commands {
    // Each pointer is owned by the CLI::App built in Run and is valid only while that App lives.
    // All are null until DeclareCommands fills them.
    CLI::App* Add = nullptr;
    CLI::App* Logs = nullptr;
    CLI::App* Export = nullptr;
    CLI::App* Check = nullptr;
    CLI::App* Remove = nullptr;
    CLI::App* Redecode = nullptr;
    CLI::App* Backup = nullptr;
    CLI::App* Limits = nullptr;
    CLI::App* Conflicts = nullptr;
    CLI::App* Boots = nullptr;
    CLI::App* StationRename = nullptr;
    // Declared by ForwardCommands, which gets its own options.
    CLI::App* Forward = nullptr;
  };

  Commands DeclareCommands(CLI::App& app);
  CLI::App* DeclareAdd(CLI::App& app);
  CLI::App* DeclareLogs(CLI::App& app);
  CLI::App* DeclareExport(CLI::App& app);
  CLI::App* DeclareCheck(CLI::App& app);
  CLI::App* DeclareRemove(CLI::App& app);
  CLI::App* DeclareRedecode(CLI::App& app);
  CLI::App* DeclareBackup(CLI::App& app);
  CLI::App* DeclareLimits(CLI::App& app);
  CLI::App* DeclareConflicts(CLI::App& app);
  CLI::App* DeclareBoots(CLI::App& app);
  CLI::App* DeclareStation(CLI::App& app);
  int RunChosen(const Commands& commands);

  int Add();
  int Logs();
  int Export();
  int Check();
  int Remove();
  int Redecode();
  int Backup();
  int Limits();
  bool HoldBackStopSignals() const;
  int Conflicts();
  int Boots();
  int ChangeBoots();
  int RenameStation();
  // The forward commands get Open as a callback. This way they open the archive with the same
  // cancel flag and the same notice of a migration as the other commands.
  int Forward() {
    try {
      return forward_.Run([this](const std::string& archive, OpenMode mode) { return Open(archive, mode); });
    } catch (const ArchiveFailure& failure) {
      return Failed(failure);
    }
  }

  // Opens the archive; an archive of an older version brought up to date (or read through a
  // copy brought up to date) says so on standard error.
  std::unique_ptr<ArchiveStore> Open(const std::string& archive, OpenMode mode) {
    // Hands the signal flag to the store, so long waits and steps inside it can stop when a signal
    // arrives.
    StoreSettings settings;
    settings.Cancel = environment_.Signal;
    std::unique_ptr<ArchiveStore> store = OpenArchiveStore(archive, mode, settings);
    // The notice goes to standard error, so standard output keeps only the command's own result.
    if (const auto migrated = store->Migrated()) TellMigration(archive, *migrated, mode);
    return store;
  }
  void TellMigration(const std::string& archive, const MigrationReport& report, OpenMode mode);

  // The exit code of a failure of the archive: a signal's own, or 1.
  int Failed(const ArchiveFailure& failure) {
    // The message is printed in every case, before the exit code is chosen.
    err_ << ProgramName << ": " << failure.what() << '\n';
    // Signal is null when no flag was provided; that counts as no signal. With SIGINT (2) the exit
    // code is 130 and with SIGTERM (15) it is 143, the interrupted codes the help footer lists.
    const int signal = environment_.Signal != nullptr ? environment_.Signal->load() : 0;
    // A wait or a step the signal cut short ends as interrupted, whatever the database said.
    if (signal != 0) return 128 + signal;
    return 1;
  }

  // Returns false when this log was not added. The caller records that as exit code 1 and goes on
  // with the next log.
  [[nodiscard]] bool AddLog(ArchiveStore& store, const std::string& log, const ImportOptions& options);
  std::string AddLine(const ImportResult& result) const;
  Json AddJson(const ImportResult& result) const;

  // Held by reference: the caller's environment outlives the Program.
  const ArchiveEnvironment& environment_;
  std::ostream& out_;
  std::ostream& err_;
  AddOptions add_;
  ExportOptions export_;
  LimitsOptions limits_;
  // The ARCHIVE argument shared by logs, check, remove, redecode, conflicts, boots, station rename
  // and backup.
  std::string archive_;
  std::vector<std::string> logs_;
  std::string station_;
  bool all_ = false;
  std::string backupTarget_;
  bool backupForce_ = false;
  // --json shared by logs, conflicts and boots.
  bool json_ = false;
  // Kept so Export can tell through count() whether --decimal-separator was given, or whether the
  // regional separator is used.
  CLI::Option* separatorOption_ = nullptr;
  // The same for the limits command's --decimal-separator.
  CLI::Option* limitsSeparatorOption_ = nullptr;
  // --split as typed. Empty means it was not given; otherwise its validator has accepted it as a
  // UTC time.
  std::string split_;
  // --join holds exactly two boot ids when given, because its option expects two values. The
  // second is filed under the first.
  std::vector<BootId> join_;
  std::string oldStation_;
  std::string newStation_;
  // Declared last, so it is built after the other members. Its constructor takes the constructor's
  // parameters, not members.
  ForwardCommands forward_;
};

// Builds the whole command line and parses it, then runs the one chosen command. Password values
// are kept out of usage errors before anything is parsed. Help and version make CLI11 exit with 0,
// which stays 0. Every other parse error becomes 2.
int Program::Run(int argc, const char* const* argv) {
  CLI::App app{ProgramSummary, ProgramName};
  DescribeProgram(app);
  KeepPasswordsOutOfUsageErrors(app, argc, argv);
  const Commands commands = DeclareCommands(app);
  try {
    const ArgumentsWithEmptyValues arguments(app, argc, argv);
    app.parse(arguments.Count(), arguments.Values());
  } catch (const CLI::ParseError& error) {
    const int code = app.exit(error, out_, err_);
    return code == 0 ? 0 : UsageExitCode;
  }
  return RunChosen(commands);
}

// The subcommands in the order the help lists them.
Program::Commands Program::DeclareCommands(CLI::App& app) {
  // Each Declare method binds its options to members of this Program. The forward commands declare
  // theirs through forward_.
  Commands commands;
  commands.Add = DeclareAdd(app);
  commands.Logs = DeclareLogs(app);
  commands.Export = DeclareExport(app);
  commands.Check = DeclareCheck(app);
  commands.Remove = DeclareRemove(app);
  commands.Redecode = DeclareRedecode(app);
  commands.Backup = DeclareBackup(app);
  commands.Limits = DeclareLimits(app);
  commands.Conflicts = DeclareConflicts(app);
  commands.Boots = DeclareBoots(app);
  commands.StationRename = DeclareStation(app);
  commands.Forward = forward_.Declare(app);
  return commands;
}

// Backup is the fall-through. Because DescribeProgram requires exactly one subcommand, it is
// reached only when backup was the one given. A new subcommand must get its own test above it, or
// it would run as backup.
int Program::RunChosen(const Commands& commands) {
  if (commands.Add->parsed()) return Add();
  if (commands.Logs->parsed()) return Logs();
  if (commands.Export->parsed()) return Export();
  if (commands.Check->parsed()) return Check();
  if (commands.Remove->parsed()) return Remove();
  if (commands.Redecode->parsed()) return Redecode();
  if (commands.Limits->parsed()) return Limits();
  if (commands.Conflicts->parsed()) return Conflicts();
  if (commands.Boots->parsed()) return Boots();
  if (commands.StationRename->parsed()) return RenameStation();
  if (commands.Forward->parsed()) return Forward();
  return Backup();
}

CLI::App* Program::DeclareAdd(CLI::App& app) {
  // Set before the option is declared, so that capture_default_str shows the host name as the
  // default in the help.
  add_.Station = environment_.HostName;
  CLI::App* add = app.add_subcommand("add", "Add logs to the archive (created if missing)");
  DeclareArchive(*add, add_.Archive);
  // Takes one or more logs, in the order given. Add imports them in that order.
  add->add_option("LOG", add_.Logs, "Logs to add; - reads one from standard input")
      ->required()
      ->type_name("");
  add->add_option("--station", add_.Station, "The receiving station (default: this machine's host name)")
      ->type_name("NAME")
      ->capture_default_str()
      ->check(CLI::Validator(CheckStation, "", "STATION"));
  add->add_option("--assume-zone", add_.Zone, "UTC offset of reception times written without a zone")
      ->type_name("+hh:mm")
      ->check(CLI::Validator(CheckZone, "", "ZONE"))
      ->capture_default_str();
  add->add_flag("--json", add_.Json, "One JSON object per log on standard output");
  return add;
}

CLI::App* Program::DeclareLogs(CLI::App& app) {
  CLI::App* logs = app.add_subcommand("logs", "List the imported logs");
  DeclareArchive(*logs, archive_);
  logs->add_flag("--json", json_, "One JSON object per log");
  return logs;
}

CLI::App* Program::DeclareExport(CLI::App& app) {
  // The regional separator is the starting value, so a given --decimal-separator overrides it.
  export_.Separator = environment_.RegionalSeparator;
  CLI::App* exp =
      app.add_subcommand("export", "Write every archived frame of one kind in mission-time order");
  DeclareArchive(*exp, export_.Archive);
  exp->add_option("--kind", export_.Kind, "Frames of this kind")
      ->required()
      ->check(CLI::IsMember({"syst", "mems"}))
      ->type_name("syst|mems");
  exp->add_option("--from", export_.From, "From this mission time (seconds) or UTC time on")
      ->type_name("T")
      ->check(CLI::Validator(CheckLimit, "", "TIME"));
  exp->add_option("--to", export_.To, "Up to this mission time (seconds) or UTC time")
      ->type_name("T")
      ->check(CLI::Validator(CheckLimit, "", "TIME"));
  // PositiveNumber rejects 0 and negatives, so boot 0 cannot be asked for here.
  exp->add_option("--boot", export_.Boot, "Only the frames of this boot (its number, as boots lists it)")
      ->type_name("BOOT")
      ->check(CLI::PositiveNumber);
  exp->add_option("--format", export_.Format, FormatChoices())
      ->check(CLI::IsMember(FormatNames()))
      ->type_name(FormatNamesJoined())
      ->capture_default_str();
  exp->add_option("--output", export_.Output, "Write to FILE instead of standard output")->type_name("FILE");
  // The option is kept for Export's check of whether it was given.
  separatorOption_ =
      exp->add_option("--decimal-separator", export_.Separator,
                      "Decimal separator of the csv values (default: the one of your regional settings)")
          ->type_name("SEP")
          ->check(CLI::Validator(CheckSeparator, "", "SEPARATOR"));
  return exp;
}

CLI::App* Program::DeclareCheck(CLI::App& app) {
  CLI::App* check = app.add_subcommand("check", "Check the archive's integrity and count what it holds");
  DeclareArchive(*check, archive_);
  return check;
}

CLI::App* Program::DeclareRemove(CLI::App& app) {
  CLI::App* remove = app.add_subcommand("remove", "Take wrongly imported logs out of the archive");
  DeclareArchive(*remove, archive_);
  // Set before the --station option is declared, so the help shows the host name as the default.
  station_ = environment_.HostName;
  remove->add_option("LOG", logs_, "Logs, by their path or by the id that logs shows")
      ->required()
      ->type_name("");
  remove
      ->add_option("--station", station_,
                   "The station whose log a path names (default: this machine's host name)")
      ->type_name("NAME")
      ->capture_default_str()
      ->check(CLI::Validator(CheckStation, "", "STATION"));
  // Without --all, a path that names several logs is refused and nothing is removed for it (see
  // Remove).
  remove->add_flag("--all", all_, "Remove every log a path names, where it names more than one");
  return remove;
}

CLI::App* Program::DeclareRedecode(CLI::App& app) {
  CLI::App* redecode =
      app.add_subcommand("redecode", "Decode every stored frame again with this program's rules");
  DeclareArchive(*redecode, archive_);
  return redecode;
}

CLI::App* Program::DeclareConflicts(CLI::App& app) {
  CLI::App* conflicts =
      app.add_subcommand("conflicts", "List the frames whose copies disagree, with their stations and logs");
  DeclareArchive(*conflicts, archive_);
  conflicts->add_flag("--json", json_, "One JSON object per conflict");
  return conflicts;
}

CLI::App* Program::DeclareBoots(CLI::App& app) {
  CLI::App* boots = app.add_subcommand("boots", "List the satellite's boots; split or join them by hand");
  DeclareArchive(*boots, archive_);
  // The validator accepts exactly what ChangeBoots later reads with ReadUtcArgument without a
  // check.
  boots->add_option("--split", split_, "Split the boot that received frames before and from this UTC time")
      ->type_name("UTC")
      ->check(CLI::Validator(
          [](const std::string& text) {
            return ReadUtcArgument(text) ? std::string() : "expects a UTC time (YYYY-MM-DD[Thh:mm:ss])";
          },
          "", "UTC"));
  // expected(2) makes CLI11 demand exactly two values, so ChangeBoots can index join_[0] and
  // join_[1].
  boots->add_option("--join", join_, "File the frames of the second boot under the first")
      ->type_name("BOOT BOOT")
      ->expected(2);
  boots->add_flag("--json", json_, "One JSON object per boot");
  return boots;
}

// station rename: the one thing done to a station so far, as its own word so that more may follow.
CLI::App* Program::DeclareStation(CLI::App& app) {
  // Requiring one subcommand makes "station" alone a usage error. The rename subcommand is
  // returned, and RunChosen tests whether it was parsed.
  CLI::App* station = app.add_subcommand("station", "Refile a receiving station's receptions");
  station->require_subcommand(1);
  CLI::App* rename = station->add_subcommand(
      "rename", "File every reception and log of station OLD under NEW (merging those NEW holds already)");
  DeclareArchive(*rename, archive_);
  rename->add_option("OLD", oldStation_, "The station's name now (as logs lists it)")
      ->required()
      ->type_name("")
      ->check(CLI::Validator(CheckStation, "", "STATION"));
  rename->add_option("NEW", newStation_, "Its new name")
      ->required()
      ->type_name("")
      ->check(CLI::Validator(CheckStation, "", "STATION"));
  return rename;
}

CLI::App* Program::DeclareBackup(CLI::App& app) {
  CLI::App* backup = app.add_subcommand("backup", "Copy the archive while others read and write it");
  DeclareArchive(*backup, archive_);
  backup->add_option("FILE", backupTarget_, "The copy: a new file, or an archive that --force replaces")
      ->required()
      ->type_name("");
  // A FILE that does not hold an archive is never replaced, even with --force.
  backup->add_flag("--force", backupForce_, "Replace FILE where it holds an archive (never anything else)");
  return backup;
}

CLI::App* Program::DeclareLimits(CLI::App& app) {
  // The regional separator is the default, overridden when --decimal-separator is given.
  limits_.Separator = environment_.RegionalSeparator;
  CLI::App* command = app.add_subcommand(
      "limits", "List the times a channel's alarm was raised over the mission, against a limits file");
  DeclareArchive(*command, limits_.Archive);
  command->add_option("--limits", limits_.LimitsFile, "The limits file (TOML) of this station")
      ->required()
      ->type_name("FILE");
  // Limits maps "critical" to the critical level and the only other accepted value, "warning", to
  // the warning level.
  command->add_option("--level", limits_.Level, "Only the excursions whose alarm reached this level")
      ->check(CLI::IsMember({"warning", "critical"}))
      ->type_name("warning|critical")
      ->capture_default_str();
  command->add_option("--from", limits_.From, "Count from this mission time (seconds) or UTC time on")
      ->type_name("T")
      ->check(CLI::Validator(CheckLimit, "", "TIME"));
  command->add_option("--to", limits_.To, "Count up to this mission time (seconds) or UTC time")
      ->type_name("T")
      ->check(CLI::Validator(CheckLimit, "", "TIME"));
  command->add_option("--format", limits_.Format, "csv (one row per excursion) or json (one object per line)")
      ->check(CLI::IsMember({"csv", "json"}))
      ->type_name("csv|json")
      ->capture_default_str();
  // Kept for Limits' check of whether a separator was given.
  limitsSeparatorOption_ =
      command
          ->add_option("--decimal-separator", limits_.Separator,
                       "Decimal separator of the csv numbers (default: the one of your regional settings)")
          ->type_name("SEP")
          ->check(CLI::Validator(CheckSeparator, "", "SEPARATOR"));
  return command;
}

// Builds the one text line reported per log. The station shown is the one this run imported under.
// An unchanged log returns early with no counts. Otherwise the counts follow, and each extra note
// is appended only when its count is non-zero. For example, FramesRead 1, NewFrames 0 and
// NewReceptions 2 give "1 frame read, 0 new, 2 new receptions".
std::string Program::AddLine(const ImportResult& result) const {
  std::string line = ShownLog(result.Log) + ": ";
  if (result.Unchanged) {
    line += "already in the archive for station " + add_.Station;
    if (result.SameAs != result.Path) line += " (as " + ShownLog(result.SameAs) + ")";
    return line + "; nothing added";
  }
  if (result.Resumed) line += "grown since its last import; ";
  if (result.Rewritten) line += "rewritten since its last import, read again whole; ";
  line += Count(result.FramesRead, "frame", "frames") + " read, " + std::to_string(result.NewFrames) +
          " new, " + Count(result.NewReceptions, "new reception", "new receptions");
  if (result.CompletedFrames > 0)
    line += ", " + Count(result.CompletedFrames, "frame", "frames") + " completed by its copies";
  if (result.NewConflicts > 0)
    line += ", " + Count(result.NewConflicts, "new conflict", "new conflicts") + " (teska-archive conflicts)";
  for (const OpenedBoot& boot : result.BootsOpened) {
    line += "; opened boot " + std::to_string(boot.Id) + " (" + boot.Name + ")";
  }
  for (const ClockSuspect& suspect : result.ClockSuspects) line += "; " + SuspectLine(suspect);
  // At most one of the three notes on the last line is given. A cut last line that also has bytes
  // waiting gets the combined note rather than both.
  if (result.CutLastLineFrames > 0 && result.WaitingBytes > 0) {
    line +=
        "; its last line, without a line end, is archived without its last value until an import finds it "
        "whole";
  } else if (result.CutLastLineFrames > 0) {
    line += "; its last line, without a line end, is archived without its last value";
  } else if (result.WaitingBytes > 0) {
    line += "; its unfinished last line waits for the next import";
  }
  if (result.TooLong.Count > 0) line += "; " + TooLongLinesNote(result.TooLong);
  if (result.UnknownZoneLines > 0) line += "; " + UnknownZoneNote(result.UnknownZoneLines);
  return line;
}

// Every key is present in every object. Values that do not apply are null or empty arrays, so one
// line can be read like any other. same_as is null unless the log was unchanged.
Json Program::AddJson(const ImportResult& result) const {
  Json object;
  mission::PutName(object, "log", result.Log);
  mission::PutName(object, "path", result.Path);
  mission::PutName(object, "station", add_.Station);
  object["unchanged"] = result.Unchanged;
  object["same_as"] = result.Unchanged ? Json(result.SameAs) : Json(nullptr);
  object["resumed"] = result.Resumed;
  object["rewritten"] = result.Rewritten;
  object["frames_read"] = result.FramesRead;
  object["new_frames"] = result.NewFrames;
  object["new_receptions"] = result.NewReceptions;
  object["completed_frames"] = result.CompletedFrames;
  object["new_conflicts"] = result.NewConflicts;
  Json boots = Json::array();
  for (const OpenedBoot& boot : result.BootsOpened)
    boots.push_back({{"boot", boot.Id}, {"name", boot.Name}, {"without_time", boot.WithoutTime}});
  object["boots_opened"] = std::move(boots);
  Json suspects = Json::array();
  for (const ClockSuspect& suspect : result.ClockSuspects) {
    suspects.push_back({{"boot", suspect.Boot},
                        {"station", suspect.Station},
                        {"same_frames_as", suspect.Other},
                        {"off_by_seconds", suspect.Seconds}});
  }
  object["clock_suspects"] = std::move(suspects);
  object["waiting_bytes"] = result.WaitingBytes;
  object["cut_last_line_frames"] = result.CutLastLineFrames;
  object["unknown_zone_lines"] = result.UnknownZoneLines;
  object["too_long_lines"] = result.TooLong.Count;
  object["too_long_line_numbers"] = result.TooLong.First;
  return object;
}

// In read mode the file on disk keeps its old version, and only the copy used for this run is
// brought up to date. That is why that case says the next writer will bring the file up to date
// for good.
void Program::TellMigration(const std::string& archive, const MigrationReport& report, OpenMode mode) {
  err_ << ProgramName << ": " << archive << ": an archive of version " << report.FromVersion << ", "
       << (mode == OpenMode::Read
               ? "read through a copy brought up to date (the next add or check by a writer "
                 "brings it up to date for good)"
               : "brought up to date")
       << ": " << Count(report.Frames, "frame", "frames") << ", "
       << Count(report.Receptions, "reception", "receptions") << " ("
       << Count(report.FoldedReceptions, "duplicate reception", "duplicate receptions")
       << " of one station folded), " << Count(report.Boots, "boot", "boots") << ", "
       << Count(report.Conflicts, "conflict", "conflicts") << ", "
       << Count(report.PathsAsTyped, "log path", "log paths") << " kept as typed, "
       << Count(report.CompletedBefore, "frame", "frames")
       << " an older version completed from a longer copy\n";
}

int Program::Add() {
  // Standard input can be read only once, so more than one "-" is wrong usage, found before the
  // archive is opened.
  const std::size_t inputs = static_cast<std::size_t>(std::count(add_.Logs.begin(), add_.Logs.end(), "-"));
  if (inputs > 1) {
    err_ << ProgramName << ": standard input (\"-\") can be read only once\n";
    return UsageExitCode;
  }
  ImportOptions options;
  options.Station = add_.Station;
  // Safe to dereference only because CheckZone accepted the text.
  options.AssumedZone = *ReadZoneOffset(add_.Zone);
  options.Cancel = environment_.Signal;
  int exitCode = 0;
  try {
    const auto store = Open(add_.Archive, OpenMode::Create);
    for (const std::string& log : add_.Logs) {
      // Stops between logs once a signal was seen. Logs already added stay in the archive.
      if (environment_.Signal != nullptr && environment_.Signal->load() != 0) break;
      if (!AddLog(*store, log, options)) exitCode = 1;
    }
  } catch (const ArchiveFailure& failure) {
    return Failed(failure);
  }
  // A signal while standard input was read ends the run as interrupted too.
  if (const int signal = environment_.Signal != nullptr ? environment_.Signal->load() : 0; signal != 0) {
    return 128 + signal;
  }
  return exitCode;
}

// Adds one log and says what it added, or names it with the reason it was not added. A
// failure of the archive with this log (no room left for it, a write another import kept
// getting in the way of) is this log's: the next logs are still tried. An interruption ends
// the run, thrown on.
// The JSON line of a log that was not added: its name (as base64 too where it is no UTF-8)
// and why.
Json FailedLogJson(const std::string& log, const std::string& error) {
  // Built for both kinds of failure: a log that ImportLog could not read, and an archive failure
  // while adding it.
  Json failed;
  mission::PutName(failed, "log", log);
  failed["error"] = error;
  return failed;
}

// A problem with the log itself comes back in outcome.LogFailure. A problem with the archive is
// thrown as ArchiveFailure. A thrown failure goes on up to Add when a signal was seen or the
// failure is an interruption, and Add turns it into the interrupted exit code. Any other failure
// only marks this log as failed. Each line is flushed so it appears as soon as its log is done.
bool Program::AddLog(ArchiveStore& store, const std::string& log, const ImportOptions& options) {
  try {
    const ImportOutcome outcome = ImportLog(store, log, options);
    if (outcome.LogFailure) {
      err_ << ProgramName << ": " << outcome.LogFailure->Message() << '\n';
      if (add_.Json) out_ << Dump(FailedLogJson(log, outcome.LogFailure->Code.message())) << '\n';
      return false;
    }
    out_ << (add_.Json ? Dump(AddJson(*outcome.Result)) : AddLine(*outcome.Result)) << '\n' << std::flush;
    return true;
  } catch (const ArchiveFailure& failure) {
    const bool signalled = environment_.Signal != nullptr && environment_.Signal->load() != 0;
    if (signalled || failure.Code() == ArchiveError::Interrupted) throw;
    err_ << ProgramName << ": " << ShownLog(log) << ": not added: " << failure.what() << '\n';
    if (add_.Json) out_ << Dump(FailedLogJson(log, failure.Code().message())) << '\n';
    return false;
  }
}

// Mission and reception times the log lacks become null rather than being left out.
Json LogJson(const LogSummary& s) {
  auto optionalTime = [](const std::optional<double>& t) { return t ? Json(*t) : Json(nullptr); };
  Json object;
  object["id"] = s.Log.Id;
  mission::PutName(object, "station", s.Log.Station);
  mission::PutName(object, "log", s.Log.Path);
  object["path_as_typed"] = s.Log.AsTyped;
  object["size"] = s.Log.Size;
  object["syst_frames"] = s.SystFrames;
  object["mems_frames"] = s.MemsFrames;
  object["boots"] = s.Boots;
  object["first_mission_time"] = optionalTime(s.FirstMissionTime);
  object["last_mission_time"] = optionalTime(s.LastMissionTime);
  object["first_reception"] = UtcOrNull(s.FirstReception);
  object["last_reception"] = UtcOrNull(s.LastReception);
  object["frames_read"] = s.Log.FramesRead;
  object["new_frames"] = s.Log.NewFrames;
  object["rewritten"] = s.Log.Rewritten;
  object["imported"] = FormatUtc(s.Log.LastImport);
  return object;
}

// Joins boot ids with ", "; an empty list gives an empty string.
std::string BootList(const std::vector<BootId>& boots) {
  std::string text;
  for (const BootId boot : boots) text += (text.empty() ? "" : ", ") + std::to_string(boot);
  return text;
}

// Uses "." as the separator whatever the region, so the listing reads the same everywhere. The
// last mission time and last reception are read whenever the first one is present.
std::string LogLine(const LogSummary& s) {
  const NumberStyle style{"."};
  std::string line = std::to_string(s.Log.Id) + " " + s.Log.Station + " " + ShownLog(s.Log.Path) + ": " +
                     std::to_string(s.SystFrames) + " SYST, " + std::to_string(s.MemsFrames) + " MEMS frames";
  if (!s.Boots.empty())
    line += "; " + std::string(s.Boots.size() == 1 ? "boot " : "boots ") + BootList(s.Boots);
  if (s.FirstMissionTime) {
    line += "; mission time " + FormatGeneral(*s.FirstMissionTime, style) + " to " +
            FormatGeneral(*s.LastMissionTime, style) + " s";
  }
  if (s.FirstReception)
    line += "; received " + FormatUtc(*s.FirstReception) + " to " + FormatUtc(*s.LastReception);
  line += "; " + std::to_string(s.Log.NewFrames) + " new at import";
  if (s.Log.Rewritten > 0) line += "; rewritten " + Plural(s.Log.Rewritten, "time", "times");
  if (s.Log.AsTyped) line += "; path as typed";
  return line;
}

// The read transaction ends when the lambda returns, before anything is printed. The summaries are
// copied out first, so slow output does not hold the archive open for reading.
int Program::Logs() {
  try {
    const auto store = Open(archive_, OpenMode::Read);
    const std::vector<LogSummary> summaries = [&] {
      const Transaction reading = store->BeginRead();
      return store->Logs();
    }();
    for (const LogSummary& s : summaries) out_ << (json_ ? Dump(LogJson(s)) : LogLine(s)) << '\n';
  } catch (const ArchiveFailure& failure) {
    return Failed(failure);
  }
  return 0;
}

int Program::Export() {
  FrameQuery query;
  // --kind accepts only syst or mems, so every other value means MEMS.
  query.Kind = export_.Kind == "syst" ? FrameKind::Syst : FrameKind::Mems;
  query.Boot = export_.Boot;
  SetRange(export_.From, export_.To, query);
  // The --format check guarantees the name is known.
  const ExportFormat format = *ExportFormatNamed(export_.Format);
  const NumberStyle style{export_.Separator};
  // The warning about the regional settings matters only when they choose the separator: csv
  // output with no --decimal-separator given.
  if (format == ExportFormat::Csv && separatorOption_->count() == 0 &&
      !environment_.RegionalProblem.empty()) {
    err_ << ProgramName << ": " << environment_.RegionalProblem << '\n';
  }
  ExportCounts counts;
  try {
    const auto store = Open(export_.Archive, OpenMode::Read);
    // One read transaction for the whole export, so every frame written comes from the same state
    // of the archive.
    const Transaction reading = store->BeginRead();
    if (export_.Output.empty()) {
      counts = WriteExport(*store, query, format, style, out_);
      out_.flush();
    } else {
      // Written to a file, the export is built whole in memory first and only then replaces the
      // file at once. A failed or interrupted export therefore leaves an earlier file as it was.
      // Standard output is written as it goes.
      std::ostringstream text;
      counts = WriteExport(*store, query, format, style, text);
      if (const auto failure = ReplaceFileAtomically(export_.Output, text.str(), std::nullopt)) {
        err_ << ProgramName << ": " << failure->Message() << '\n';
        return 1;
      }
    }
  } catch (const ArchiveFailure& failure) {
    return Failed(failure);
  }
  // Reported after the export succeeded, on standard error, so it never mixes into exported data
  // on standard output.
  if (counts.WithoutOnBoard > 0) {
    err_
        << ProgramName << ": left out " << Count(counts.WithoutOnBoard, "frame", "frames")
        << " without an on-board UTC (without a mission time, ahead of their boot, implausible, or of a boot "
           "without time)\n";
  }
  return 0;
}

// The excursions are counted over the frames the range takes, in the archive's order; the
// limits file is read whole first, and one with any mistake is wrong usage.
int Program::Limits() {
  // The limits file is read before the archive is opened. A limits file that cannot be read ends
  // the run as wrong usage, without touching the archive.
  limits::LimitsReading reading = limits::ReadLimitsFile(limits_.LimitsFile);
  if (!reading.Read()) {
    err_ << ProgramName << ": " << reading.Failure->Message() << '\n';
    return UsageExitCode;
  }
  ExcursionQuery query;
  SetRange(limits_.From, limits_.To, query);
  query.Lowest = limits_.Level == "critical" ? limits::LimitLevel::Critical : limits::LimitLevel::Warning;
  const ExcursionFormat format = limits_.Format == "json" ? ExcursionFormat::Json : ExcursionFormat::Csv;
  if (format == ExcursionFormat::Csv && limitsSeparatorOption_->count() == 0 &&
      !environment_.RegionalProblem.empty()) {
    err_ << ProgramName << ": " << environment_.RegionalProblem << '\n';
  }
  std::vector<MissionExcursion> excursions;
  try {
    const auto store = Open(limits_.Archive, OpenMode::Read);
    // One read transaction, so every excursion is counted from the same state of the archive.
    const Transaction consistent = store->BeginRead();
    excursions = FindMissionExcursions(*store, reading.Limits, query);
  } catch (const ArchiveFailure& failure) {
    return Failed(failure);
  }
  // Written once the store has been closed, at the end of the try block.
  WriteExcursions(excursions, format, NumberStyle{limits_.Separator}, out_);
  out_.flush();
  return 0;
}

int Program::Check() {
  try {
    const auto store = Open(archive_, OpenMode::Read);
    // Only the check runs in the read transaction; the report is printed after it ends.
    const CheckReport report = [&] {
      const Transaction reading = store->BeginRead();
      return CheckArchive(*store);
    }();
    for (const std::string& problem : report.Problems)
      err_ << ProgramName << ": " << archive_ << ": " << problem << '\n';
    // Each problem goes to standard error, and the summary line to standard output. The summary
    // says DAMAGED whenever there is at least one problem.
    out_ << archive_ << ": " << (report.Problems.empty() ? "ok" : "DAMAGED") << "; " << report.SystFrames
         << " SYST, " << report.MemsFrames << " MEMS frames, "
         << Count(report.Receptions, "reception", "receptions") << ", " << Count(report.Logs, "log", "logs")
         << ", " << Count(report.Boots, "boot", "boots") << ", "
         << Count(report.Conflicts, "conflict", "conflicts") << '\n';
    for (const ClockSuspect& suspect : report.ClockSuspects)
      out_ << archive_ << ": " << SuspectLine(suspect) << '\n';
    const NumberStyle style{"."};
    // These notes do not count as problems and do not change the exit code.
    for (const StoredFrame& frame : report.CompletedBefore) {
      out_
          << archive_ << ": " << FrameKeyword(frame.Kind) << " frame of boot " << frame.Boot
          << " at mission time "
          << (frame.MissionTime() ? FormatGeneral(*frame.MissionTime(), style) : std::string("none"))
          << " s: an older version completed it from a longer copy; where that copy came from a file that "
             "was "
             "no receiver's log, its values are not what was received: remove that log (export --format json "
             "shows the copies and their logs)\n";
    }
    // Exit code 1 only for problems found; clock suspects and the frames noted above still give 0.
    return report.Problems.empty() ? 0 : 1;
  } catch (const ArchiveFailure& failure) {
    return Failed(failure);
  }
}

// The log's id, station and path, the way the logs listing starts its lines.
std::string LogNamed(const LogRow& log) {
  return std::to_string(log.Id) + " " + log.Station + " " + ShownLog(log.Path);
}

int Program::Remove() {
  int exitCode = 0;
  try {
    const auto store = Open(archive_, OpenMode::Write);
    // Each LOG argument is removed on its own, and one that fails does not stop the rest. The exit
    // code is 1 if any was not found or was refused.
    for (const std::string& log : logs_) {
      const RemoveResult removed = RemoveLogs(*store, {log, station_, all_});
      // No log matched the path or id for this station.
      if (removed.Logs.empty()) {
        err_ << ProgramName << ": " << log << ": not in the archive for station " << station_ << '\n';
        exitCode = 1;
        continue;
      }
      // The path names more than one log and --all was not given. Every match is listed so a
      // single log can be picked by its id.
      if (removed.Refused) {
        err_ << ProgramName << ": " << log << ": names " << removed.Logs.size() << " logs (";
        for (std::size_t i = 0; i < removed.Logs.size(); ++i)
          err_ << (i > 0 ? "; " : "") << LogNamed(removed.Logs[i]);
        err_ << "); nothing removed: give --all to remove them all, or a log's id\n";
        exitCode = 1;
        continue;
      }
      out_ << log << ": removed " << Count(removed.Logs.size(), "log", "logs") << " (";
      for (std::size_t i = 0; i < removed.Logs.size(); ++i)
        out_ << (i > 0 ? "; " : "") << LogNamed(removed.Logs[i]);
      out_ << "), " << Count(removed.ReceptionsRemoved, "reception", "receptions")
           << " no other log holds and " << Count(removed.FramesRemoved, "frame", "frames")
           << " no other reception holds";
      if (removed.ReceptionsUnqueued > 0)
        out_ << "; " << Count(removed.ReceptionsUnqueued, "unsent reception", "unsent receptions")
             << " taken out of the forwarding queue";
      out_ << '\n';
    }
  } catch (const ArchiveFailure& failure) {
    return Failed(failure);
  }
  return exitCode;
}

int Program::Redecode() {
  try {
    const auto store = Open(archive_, OpenMode::Write);
    // The signal flag is passed in so a long decoding pass can stop between its steps.
    const RedecodeResult result = RedecodeFrames(*store, environment_.Signal);
    out_ << archive_ << ": " << Count(result.FramesDecoded, "frame", "frames") << " decoded again, "
         << result.FramesChanged << " changed";
    const char* separator = ": ";
    // Only channels with at least one change are printed. The first is preceded by ": " and the
    // others by ", ". Channels below FirstMemsChannel are labelled SYST and the rest MEMS.
    for (int k = 0; k < ChannelCount; ++k) {
      const std::uint64_t changes = result.ChangesByChannel[static_cast<std::size_t>(k)];
      if (changes == 0) continue;
      std::string name = FixedChannels()[static_cast<std::size_t>(k)].Name;
      name.erase(name.find_last_not_of(' ') + 1);
      out_ << separator << (k < FirstMemsChannel ? "SYST " : "MEMS ") << name << " " << changes;
      separator = ", ";
    }
    out_ << '\n';
  } catch (const ArchiveFailure& failure) {
    return Failed(failure);
  }
  return 0;
}

Json ConflictJson(const Conflict& conflict) {
  Json object;
  object["kind"] = std::string(FrameKeyword(conflict.Slot.Kind));
  object["boot"] = conflict.Slot.Boot;
  object["mission_time"] = conflict.Slot.MissionTime;
  Json channels = Json::array();
  for (const int channel : conflict.Channels) channels.push_back(ChannelName(channel));
  object["channels"] = std::move(channels);
  Json frames = Json::array();
  for (const Conflict::Side& side : conflict.Frames) {
    Json frame;
    frame["copy"] = side.Frame.Copy;
    Json values = Json::object();
    // A frame's values are indexed from 0 within its kind, while channel numbers run from
    // FirstChannelOf to EndChannelOf, end excluded. If those were 10 and 15, i would run from 0 to
    // 4: channel names 10 to 14, record values 0 to 4. A value the frame lacks is written as null.
    const int first = FirstChannelOf(side.Frame.Kind);
    for (int i = 0; i < EndChannelOf(side.Frame.Kind) - first; ++i) {
      const auto index = static_cast<std::size_t>(i);
      values[ChannelName(first + i)] =
          side.Frame.Record.Has(index) ? Json(side.Frame.Record.Value[index]) : Json(nullptr);
    }
    frame["values"] = std::move(values);
    Json copies = Json::array();
    for (const CopyView& copy : side.Copies) {
      Json receptions = Json::array();
      for (const ReceptionView& r : copy.Receptions) {
        Json reception;
        mission::PutName(reception, "station", r.Station);
        reception["utc"] = UtcOrNull(r.Time);
        Json lines = Json::array();
        for (const LineRef& held : r.Lines) {
          Json line;
          line["id"] = held.Log;
          mission::PutName(line, "log", held.Path);
          line["line"] = held.Line;
          lines.push_back(std::move(line));
        }
        reception["logs"] = std::move(lines);
        receptions.push_back(std::move(reception));
      }
      // Each copy carries its text and every reception of it, down to the log and line that holds
      // it.
      copies.push_back({{"text", copy.Text}, {"receptions", std::move(receptions)}});
    }
    frame["copies"] = std::move(copies);
    frames.push_back(std::move(frame));
  }
  object["frames"] = std::move(frames);
  return object;
}

// Builds a heading line, then each disagreeing copy indented by two spaces, then its receptions
// indented further, with their logs and lines. The text already ends with a line end, so Conflicts
// adds none.
std::string ConflictText(const Conflict& conflict) {
  const NumberStyle style{"."};
  std::string text = std::string(FrameKeyword(conflict.Slot.Kind)) + " boot " +
                     std::to_string(conflict.Slot.Boot) + ", mission time " +
                     FormatGeneral(conflict.Slot.MissionTime, style) +
                     " s: " + std::to_string(conflict.Frames.size()) + " copies disagree on ";
  for (std::size_t i = 0; i < conflict.Channels.size(); ++i)
    text += (i > 0 ? ", " : "") + ChannelName(conflict.Channels[i]);
  text += '\n';
  for (const Conflict::Side& side : conflict.Frames) {
    for (const CopyView& copy : side.Copies) {
      text += "  " + std::to_string(side.Frame.Copy) + ": " + copy.Text + "\n";
      for (const ReceptionView& r : copy.Receptions) {
        text +=
            "     " + r.Station + (r.Time ? " " + FormatUtc(*r.Time) : std::string(" (no reception time)"));
        for (const LineRef& line : r.Lines)
          text += ", " + ShownLog(line.Path) + " line " + std::to_string(line.Line);
        text += '\n';
      }
    }
  }
  return text;
}

int Program::Conflicts() {
  try {
    const auto store = Open(archive_, OpenMode::Read);
    const Transaction reading = store->BeginRead();
    // The JSON form needs its line end added here; the text form already has its own.
    for (const Conflict& conflict : ReadConflicts(*store))
      out_ << (json_ ? Dump(ConflictJson(conflict)) + "\n" : ConflictText(conflict));
  } catch (const ArchiveFailure& failure) {
    return Failed(failure);
  }
  return 0;
}

Json BootJson(const BootSummary& s, const BootTable& table) {
  Json object;
  object["boot"] = s.Boot.Id;
  object["name"] = s.Boot.Name;
  // T0 comes from the boot table, not from the row. It may differ from the T0 at opening, and
  // without_time is true exactly when the table has none.
  object["t0"] = UtcOrNull(table.T0Of(s.Boot.Id));
  object["opened_t0"] = UtcOrNull(s.Boot.OpenedT0);
  object["first_reception"] = UtcOrNull(s.FirstReception);
  object["last_reception"] = UtcOrNull(s.LastReception);
  object["syst_frames"] = s.SystFrames;
  object["mems_frames"] = s.MemsFrames;
  Json stations = Json::array();
  for (const std::string& station : s.Stations) stations.push_back(station);
  object["stations"] = std::move(stations);
  mission::PutName(object, "opened_station", s.Boot.OpenedStation);
  mission::PutName(object, "opened_log", s.Boot.OpenedLog);
  object["without_time"] = !table.T0Of(s.Boot.Id).has_value();
  object["joined"] = s.Joined;
  object["split_at"] = UtcOrNull(s.Boot.SplitAt);
  return object;
}

std::string BootText(const BootSummary& s, const BootTable& table) {
  std::string line = std::to_string(s.Boot.Id) + " " + s.Boot.Name + ": ";
  if (const auto t0 = table.T0Of(s.Boot.Id)) {
    line += "T0 " + FormatUtc(*t0);
    // The T0 at opening is shown only where it differs from the table's current T0.
    if (s.Boot.OpenedT0 && *s.Boot.OpenedT0 != *t0)
      line += " (at opening " + FormatUtc(*s.Boot.OpenedT0) + ")";
  } else {
    line += "without time";
  }
  if (s.FirstReception)
    line += "; received " + FormatUtc(*s.FirstReception) + " to " + FormatUtc(*s.LastReception);
  line += "; " + std::to_string(s.SystFrames) + " SYST, " + std::to_string(s.MemsFrames) + " MEMS frames";
  line += "; opened by " + s.Boot.OpenedStation +
          (s.Boot.OpenedLog.empty() ? "" : " " + ShownLog(s.Boot.OpenedLog));
  if (s.Boot.SplitAt) line += "; split by hand at " + FormatUtc(*s.Boot.SplitAt);
  if (!s.Joined.empty()) line += "; joined by hand: " + BootList(s.Joined);
  return line;
}

// Opens the archive for writing separately from the listing that follows. The store is closed when
// this returns, before Boots reopens the archive for reading. If both are given, the split runs
// before the join, and a failed split stops before the join. A refusal returns its reason with
// exit code 1. A failure of the archive is thrown to Boots.
int Program::ChangeBoots() {
  const auto store = Open(archive_, OpenMode::Write);
  if (!split_.empty()) {
    BootId made = 0;
    // Dereferenced without a check because the --split validator accepted the text.
    const std::string why = SplitBoot(*store, *ReadUtcArgument(split_), made);
    if (!why.empty()) {
      err_ << ProgramName << ": " << archive_ << ": " << why << '\n';
      return 1;
    }
    out_ << archive_ << ": split at " << FormatUtc(*ReadUtcArgument(split_)) << " into boot " << made << '\n';
  }
  if (!join_.empty()) {
    const std::string why = JoinBoots(*store, join_[0], join_[1]);
    if (!why.empty()) {
      err_ << ProgramName << ": " << archive_ << ": " << why << '\n';
      return 1;
    }
    out_ << archive_ << ": boot " << join_[1] << " joined into boot " << join_[0] << '\n';
  }
  return 0;
}

int Program::Boots() {
  try {
    // The changes come first, so the listing that follows shows the boots as they stand
    // afterwards.
    if (!split_.empty() || !join_.empty()) {
      if (const int code = ChangeBoots(); code != 0) return code;
    }
    const auto store = Open(archive_, OpenMode::Read);
    const Transaction reading = store->BeginRead();
    const BootTable table(store->BootRows());
    for (const BootSummary& summary : store->BootSummaries())
      out_ << (json_ ? Dump(BootJson(summary, table)) : BootText(summary, table)) << '\n';
    // Clock suspects are added only to the text listing; JSON output holds boot objects alone.
    if (!json_) {
      for (const ClockSuspect& suspect : FindClockSuspects(*store)) out_ << SuspectLine(suspect) << '\n';
    }
  } catch (const ArchiveFailure& failure) {
    return Failed(failure);
  }
  return 0;
}

int Program::RenameStation() {
  try {
    const auto store = Open(archive_, OpenMode::Write);
    const StationRename renamed =
        archive::RenameStation(*store, oldStation_, newStation_, environment_.Signal);
    // A rename that was refused returns its reason with exit code 1 instead of counts.
    if (!renamed.Problem.empty()) {
      err_ << ProgramName << ": " << archive_ << ": " << renamed.Problem << '\n';
      return 1;
    }
    out_ << archive_ << ": station " << oldStation_ << " refiled under " << newStation_ << ": "
         << Count(renamed.Receptions, "reception", "receptions") << " (" << renamed.Merged
         << " merged with a reception of " << newStation_ << " of the same frame and time), "
         << Count(renamed.Logs, "log", "logs") << " (" << renamed.LogsMerged << " merged with the log of "
         << newStation_ << " at the same path)\n";
  } catch (const ArchiveFailure& failure) {
    return Failed(failure);
  }
  return 0;
}

int Program::Backup() {
  BackupRequest request;
  request.Target = backupTarget_;
  request.ReplaceArchive = backupForce_;
  // The hook is set only when there is a signal flag, because HoldBackStopSignals reads that flag.
  // Without one, no hook is set.
  if (environment_.Signal != nullptr) request.MayReplace = [this] { return HoldBackStopSignals(); };
  try {
    const auto store = Open(archive_, OpenMode::Read);
    store->Backup(request);
    out_ << archive_ << ": copied to " << backupTarget_ << '\n';
  } catch (const ArchiveFailure& failure) {
    const int signal = environment_.Signal != nullptr ? environment_.Signal->load() : 0;
    // An interruption caused by a signal gets its own message, saying no copy was made, and the
    // signal's exit code. Any other failure goes through Failed.
    if (failure.Code() != ArchiveError::Interrupted || signal == 0) return Failed(failure);
    err_ << ProgramName << ": " << archive_ << ": backup interrupted; no copy was made\n";
    return 128 + signal;
  }
  return 0;
}

// From now on until the program ends SIGINT and SIGTERM wait: a copy put in place is
// reported as made however late a signal comes, and the program ends as done. One that came
// before is let through to its handler, and the copy is not put in place.
bool Program::HoldBackStopSignals() const {
  // SIGINT and SIGTERM are blocked first and checked after, so a signal arriving in between stays
  // pending rather than slipping past the check.
  sigset_t stop;
  ::sigemptyset(&stop);
  ::sigaddset(&stop, SIGINT);
  ::sigaddset(&stop, SIGTERM);
  ::pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  sigset_t pending;
  ::sigpending(&pending);
  // A stop signal already pending is unblocked and so delivered to its handler. false tells the
  // backup not to put the copy in place.
  if (::sigismember(&pending, SIGINT) == 1 || ::sigismember(&pending, SIGTERM) == 1) {
    ::pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
    return false;
  }
  // A signal handled before the block shows only in the flag. The copy is put in place only when
  // the flag is still clear.
  return environment_.Signal->load() == 0;
}

}  // namespace

// Entry point of the program: each call builds a fresh Program, which parses the arguments and
// runs the one command given.
int RunArchiveProgram(int argc, const char* const* argv, const ArchiveEnvironment& environment,
                      std::ostream& out, std::ostream& err) {
  Program program(environment, out, err);
  return program.Run(argc, argv);
}

}  // namespace teska::cli
