/*
 * Builds a temporary installation, points the environment at it and takes it down again. The
 * directories come first because the configuration file and the links are created inside them.
 */
#include "support_zone.h"

#include "clients/launcher.h"
#include "platform/process/window_table.h"

namespace testsupport {

Installation::Installation() {
    for (const std::string& d : {exe(), procdata(), bin(), zone(), consoles(), dir_.file("home/config")})
        make_dir(d);
    write_file(dir_.file("home/config/environ.cfg"), "[var]\n[path]\n");
    link_as(standin_path(), exe(), "kmrmain.exe");
    link_as(standin_path(), exe(), "kmdcmd01.exe");
    link_as(pipeview_path(), exe(), "pipeview.exe");
    env_.set("KMRHOME", dir_.file("home"));
    env_.set("ENVPATH", dir_.file("home/config"));
    env_.set("EXEPATH", exe());
    env_.set("PROCDATAPATH", procdata());
    env_.set("PATH", bin() + ":/usr/bin:/bin");
    env_.set("KMRCONSOLEDIR", consoles());
    env_.set("STANDIN_LOG", log());
    env_.unset("KMRCMD");
    env_.unset("KMRZONE");
    env_.unset("KMRBIN");
    forget_resolved_names();
}

Installation::~Installation() {
    // The destructor body runs before the members are destroyed, so the processes are killed while
    // their directory and the changed environment still exist.
    for (long pid : pids_) kill_group(pid);
    plat::clear_windows();
    forget_resolved_names();
}

void Installation::add_program(const std::string& name) const {
    link_as(standin_path(), exe(), name + ".exe");
}

} // namespace testsupport
