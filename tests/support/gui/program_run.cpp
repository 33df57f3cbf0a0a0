/*
 * Starts the vistrel program as a child process through GIO's subprocess launcher and gathers how
 * it ended, either in one call that runs it to its end or through an object that keeps it running
 * beside the test. Both ways prepare the launcher with the same helper and spawn with a
 * null-terminated argv. Both wait by dispatching the default main context, where GIO delivers its
 * asynchronous answers. Callbacks and waiting code share small heap states, so an answer that
 * comes after a wait has given up still has somewhere to write.
 */
#include "support/gui/program_run.h"

#include <gio/gio.h>

#include <sstream>

#include "base/glib_holders.h"
#include "support/gui/gui_wait.h"
#include "support/temp_dir.h"

namespace vistrel::testing {

namespace {

// Splits at '\n' alone, so a '\r' before it stays in the line. A final line end adds no empty
// line: "a\nb\n" and "a\nb" both give "a" and "b", while "a\n\nb" keeps the empty line between
// them. Empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// What the callback of RunVistrel leaves for the code that waits; the texts count only once `done`
// is true.
struct Communication {
    bool done = false;
    std::string out;
    std::string err;
};

// Changes the launcher's own environment, which the child receives, so the test process keeps its
// variables as they are. An empty folder leaves the child in the tests' current one.
void SetUp(GSubprocessLauncher* launcher,
           const std::map<std::string, std::optional<std::string>>& environment,
           const std::string& working_folder) {
    for (const auto& [name, value] : environment) {
        if (value) {
            // TRUE replaces a value the child would otherwise inherit.
            g_subprocess_launcher_setenv(launcher, name.c_str(), value->c_str(), TRUE);
        } else {
            g_subprocess_launcher_unsetenv(launcher, name.c_str());
        }
    }
    if (!working_folder.empty()) g_subprocess_launcher_set_cwd(launcher, working_folder.c_str());
}

}  // namespace

std::string VistrelProgram() { return VISTREL_PROGRAM_PATH; }

std::vector<std::string> ProgramRun::OutLines() const { return Lines(out); }
std::vector<std::string> ProgramRun::ErrLines() const { return Lines(err); }

ProgramRun RunVistrel(const std::vector<std::string>& arguments,
                      const std::map<std::string, std::optional<std::string>>& environment,
                      std::chrono::milliseconds limit, const std::string& working_folder,
                      const std::optional<std::string>& standard_input,
                      const std::string& standard_output_path,
                      const std::function<void(int pid)>& started) {
    // Standard error is piped in both cases, but standard output only when no file takes it; with
    // a file, `out` stays empty.
    const GObjectPtr<GSubprocessLauncher> launcher(
        g_subprocess_launcher_new(static_cast<GSubprocessFlags>(
            G_SUBPROCESS_FLAGS_STDERR_PIPE |
            (standard_output_path.empty() ? G_SUBPROCESS_FLAGS_STDOUT_PIPE : 0))));
    // Standard input from a file: all of it there before the program starts, its end a
    // file's end.
    std::optional<TempDir> input_folder;
    // The folder is declared outside this block so that it lasts until the function returns, well
    // after the child has opened the file.
    if (standard_input) {
        input_folder.emplace();
        WriteFileBytes(input_folder->File("input"), *standard_input);
        g_subprocess_launcher_set_stdin_file_path(launcher.get(),
                                                  input_folder->File("input").c_str());
    }
    if (!standard_output_path.empty()) {
        g_subprocess_launcher_set_stdout_file_path(launcher.get(), standard_output_path.c_str());
    }
    SetUp(launcher.get(), environment, working_folder);
    // These pointers borrow from `arguments`, which outlives the spawn. The closing null is needed
    // because spawnv takes no count.
    std::vector<const char*> argv{VISTREL_PROGRAM_PATH};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);

    ProgramRun run;
    GError* error = nullptr;
    const GObjectPtr<GSubprocess> process(
        g_subprocess_launcher_spawnv(launcher.get(), argv.data(), &error));
    // Wrapped only after the spawn, since `error` is still null before it.
    const GErrorPtr error_owner(error);
    if (!process) {
        // A failed start leaves `exited` false and `exit_status` at -1, with the reason in `err`.
        run.err = error != nullptr ? error->message : "the program did not start";
        return run;
    }
    if (started) {
        // GLib gives null once it has seen the process end, so `started` is not called with the id
        // of a process already gone.
        const char* id = g_subprocess_get_identifier(process.get());
        if (id != nullptr) started(std::stoi(id));
    }
    auto communication = std::make_shared<Communication>();
    // Reads both pipes while the child runs, so a child that writes more than a pipe holds does
    // not block. The callback gets its own heap copy of the shared_ptr and deletes it, which keeps
    // the state alive even if this function has returned by then.
    g_subprocess_communicate_async(
        process.get(), nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* shared = static_cast<std::shared_ptr<Communication>*>(data);
            GBytes* out = nullptr;
            GBytes* err = nullptr;
            g_subprocess_communicate_finish(G_SUBPROCESS(source), result, &out, &err, nullptr);
            // Uses up the reference it is given. The length comes from the GBytes, so zero bytes
            // in the output are kept; null gives an empty string.
            const auto text = [](GBytes* bytes) {
                if (bytes == nullptr) return std::string();
                gsize size = 0;
                const auto* bytes_data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
                // An empty GBytes may hand out a null pointer, which std::string must not be built
                // from.
                std::string copy(bytes_data != nullptr ? bytes_data : "", size);
                g_bytes_unref(bytes);
                return copy;
            };
            (*shared)->out = text(out);
            (*shared)->err = text(err);
            (*shared)->done = true;
            delete shared;
        },
        new std::shared_ptr<Communication>(communication));
    // After the limit the child is killed, and a second wait lets the callback deliver what was
    // written before that. It has a bound too, since a process the child started may still hold
    // the pipes open. With the default limit the two waits take about 130 s at most.
    if (!IterateUntil([&] { return communication->done; }, limit)) {
        g_subprocess_force_exit(process.get());
        IterateUntil([&] { return communication->done; }, std::chrono::seconds(10));
    }
    // GLib allows the status queries below only after a wait has returned.
    g_subprocess_wait(process.get(), nullptr, nullptr);
    run.out = communication->out;
    run.err = communication->err;
    run.exited = g_subprocess_get_if_exited(process.get()) != FALSE;
    // The exit status is defined only for a normal exit; after a signal it stays -1.
    if (run.exited) run.exit_status = g_subprocess_get_exit_status(process.get());
    return run;
}

// The subprocess is declared after the folder, so its reference is released before the folder is
// destroyed.
struct RunningVistrel::Process {
    TempDir folder;
    GObjectPtr<GSubprocess> subprocess;
};

RunningVistrel::RunningVistrel(const std::vector<std::string>& arguments,
                               const std::map<std::string, std::optional<std::string>>& environment,
                               const std::string& working_folder)
    : process_(std::make_unique<Process>()) {
    const GObjectPtr<GSubprocessLauncher> launcher(
        g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_SILENCE));
    // A file needs no reader while the program runs, so the child cannot block on a full pipe and
    // Err() can look at any moment.
    g_subprocess_launcher_set_stderr_file_path(launcher.get(),
                                               process_->folder.File("err").c_str());
    SetUp(launcher.get(), environment, working_folder);
    std::vector<const char*> argv{VISTREL_PROGRAM_PATH};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    process_->subprocess.reset(g_subprocess_launcher_spawnv(launcher.get(), argv.data(), nullptr));
    // A failed start leaves `subprocess` null and `pid_` 0; the destructor and WaitForExit test
    // for the null.
    if (!process_->subprocess) return;
    if (const char* id = g_subprocess_get_identifier(process_->subprocess.get())) {
        pid_ = std::stoi(id);
    }
}

// Forcing an exit does nothing when the process has already ended. The wait then makes sure it is
// gone before `process_` and its folder are destroyed.
RunningVistrel::~RunningVistrel() {
    if (!process_->subprocess) return;
    g_subprocess_force_exit(process_->subprocess.get());
    g_subprocess_wait(process_->subprocess.get(), nullptr, nullptr);
}

// Gives -1 also when the program never started. It can be called again after it gave none, as each
// call starts a wait with a flag of its own.
std::optional<int> RunningVistrel::WaitForExit(std::chrono::milliseconds limit) {
    GSubprocess* subprocess = process_->subprocess.get();
    if (subprocess == nullptr) return -1;
    // Shared with the answer, which may come after this wait has given up.
    auto ended = std::make_shared<bool>(false);
    g_subprocess_wait_async(
        subprocess, nullptr,
        [](GObject*, GAsyncResult*, gpointer data) {
            const std::unique_ptr<std::shared_ptr<bool>> shared(
                static_cast<std::shared_ptr<bool>*>(data));
            **shared = true;
        },
        new std::shared_ptr<bool>(ended));
    if (!IterateUntil([&] { return *ended; }, limit)) return std::nullopt;
    if (g_subprocess_get_if_exited(subprocess) == FALSE) return -1;
    return g_subprocess_get_exit_status(subprocess);
}

std::string RunningVistrel::Err() const { return ReadFileBytes(process_->folder.File("err")); }

}  // namespace vistrel::testing
