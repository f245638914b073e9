// Making a job ready.
#include "orvrun/job.h"

#include <cstdio>

#include "kernel/host_platform.h"
#include "kernel/orvKernel.h"
#include "kernel/platform.h"
#include "orvrun/node_files.h"

namespace orvrun {
namespace {

// The directory of the running program.
std::string ExecutableDirectory() {
  const std::string self = platform::ExecutablePath();
  const std::size_t cut = self.find_last_of("\\/");
  return cut == std::string::npos ? "." : self.substr(0, cut);
}

// Where the plug-ins stand. An install puts them in a directory of their
// own, ORVRUN_PLUGIN_DIR from orvrun's (bin/../libexec/orvane-plugins):
// only a host or orvrun starts them with any use, so they stay off the
// PATH. Where that directory does not exist, as in the build tree and the
// Windows zip, they stand beside orvrun.
std::string PluginDirectory() {
  std::string dir = ExecutableDirectory();
  std::string rest = ORVRUN_PLUGIN_DIR;
  // "bin/.." is the prefix: taken off here, a message about a missing
  // plug-in names the path as the install laid it out.
  while (rest.rfind("../", 0) == 0) {
    const std::size_t cut = dir.find_last_of("\\/");
    if (cut == std::string::npos || cut == 0) break;
    dir.erase(cut);
    rest.erase(0, 3);
  }
  for (char& c : rest)
    if (c == '/') c = platform::NativeSeparator();
  std::string installed = dir;
  installed += platform::NativeSeparator();
  installed += rest;
  platform::FileInfo info;
  if (platform::InspectPath(installed, &info) == 0) return installed;
  return ExecutableDirectory();
}

// The path as the plug-ins take it, absolute; false with a message for a
// path that cannot reach them whole.
bool HandOverPath(const std::string& what, const std::string& given,
                  std::string* handed, std::string* error, int* status) {
  std::string absolute;
  if (int failed = platform::AbsolutePath(given, &absolute)) {
    *error = "cannot find " + what + " " + given + ": " +
             platform::ErrorText(failed);
    *status = kHostFailed;
    return false;
  }
  // The plug-ins read every backslash as a separator.
  if (platform::NativeSeparator() != '\\' &&
      absolute.find('\\') != std::string::npos) {
    *error = what + " " + absolute +
             " holds a backslash, which the plug-ins read as a separator";
    *status = kUsage;
    return false;
  }
  *handed = PluginForm(absolute);
  return true;
}

// The parameters as the plug-in gets them: paths made absolute in its
// form, every value checked to reach it whole. False with the message and
// the status to exit with.
bool HandOverParams(const Invocation& invocation, Job* job, std::string* error,
                    int* status) {
  for (auto [key, value] : invocation.params) {
    for (const std::string& pathKey : invocation.pathKeys)
      if (pathKey == key &&
          !HandOverPath(key == "SquishPath"
                            ? std::string("the configuration")
                            : std::string("the ") + job->plugin->editedWhat,
                        value, &value, error, status))
        return false;
    if (std::string why = RefusedValue(value); !why.empty()) {
      *error = std::string("the value of ")
                   .append(OptionFor(invocation, key))
                   .append(", ")
                   .append(value)
                   .append(", ")
                   .append(why);
      *status = kUsage;
      return false;
    }
    job->params.emplace_back(key, value);
  }
  return true;
}

}  // namespace

int WriteParameterFile(const std::string& path, const Job& job,
                       const std::string& edited) {
  std::string text;
  for (const auto& [key, value] : job.params)
    text +=
        key + "=" + (key == job.plugin->editedKey ? edited : value) + "\r\n";
  return WriteWholeFile(path, text);
}

void TakeOverParams(const Job& job) {
  orvKernel::Params params;
  for (const auto& [key, value] : job.params)
    orvKernel::StoreParam(params, key, value);
  orvKernel::SetPluginParams(params, job.plugin->stem);
}

void Complain(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
}

bool PrepareJob(const Invocation& invocation, Job* job, std::string* error,
                int* status) {
  *job = Job();
  *status = kHostFailed;
  job->plugin = invocation.plugin;
  job->input = invocation.input;
  job->keep = invocation.keep;
  job->keepBackups = invocation.keepBackups;
  job->quiet = invocation.quiet;
  if (!HandOverPath("the working directory",
                    invocation.workdir.empty() ? "." : invocation.workdir,
                    &job->workdir, error, status))
    return false;
  platform::FileInfo info;
  if (int failed = platform::InspectPath(job->workdir, &info)) {
    *error = "cannot use the working directory " + NativeForm(job->workdir) +
             ": " + platform::ErrorText(failed);
    return false;
  }
  if (!HandOverParams(invocation, job, error, status)) return false;
  const std::string edited = ParamValue(invocation, job->plugin->editedKey);
  if (!edited.empty()) {
    for (const auto& [key, value] : job->params)
      if (key == job->plugin->editedKey) job->edited = value;
    // The plug-in edits the file a link leads to, and keeps its backups
    // beside that file.
    std::string target;
    if (platform::ResolveLinks(job->edited, &target) == 0) job->edited = target;
  }
  if (!invocation.list.empty() &&
      !HandOverPath("the description list", invocation.list, &job->list, error,
                    status))
    return false;
  job->program = invocation.pluginPath;
  if (job->program.empty()) {
    job->program = PluginDirectory() + platform::NativeSeparator() +
                   job->plugin->name +
                   (platform::NativeSeparator() == '\\' ? ".exe" : "");
  }
  if (int failed = platform::InspectPath(job->program, &info)) {
    *error = "cannot find the plug-in " + job->program + ": " +
             platform::ErrorText(failed);
    return false;
  }
  // Every path of the job is absolute by now. Base paths in a
  // configuration may be relative to the working directory, and the run's
  // plan, worked out here, must read them as the plug-in does.
  if (int failed = platform::ChangeDirectory(job->workdir)) {
    *error = "cannot enter the working directory " + NativeForm(job->workdir) +
             ": " + platform::ErrorText(failed);
    return false;
  }
  *status = kCompleted;
  return true;
}

}  // namespace orvrun
