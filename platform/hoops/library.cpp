/*
 * Keeps a store of named segments with their attributes, texts and meshes, and turns them into
 * pictures when asked. Each public call is first recorded in the trace and then checked; bad input
 * is reported and dropped. Drawing calls act on the current segment, so open_segment has to come
 * first; names pass through resolve, which follows aliases and puts relative names below the
 * current segment. Nothing is drawn until update_display renders the segments whose path names a
 * window, to a display or to picture files. reset_system returns segments, aliases, messages and
 * display to their starting state.
 */
#include "platform/hoops/library.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/hoops/hoops32.h"
#include "platform/hoops/picture_file.h"
#include "platform/hoops/render.h"

namespace hoops {
namespace {

// Aliases may name other aliases; a longer chain is taken for a loop.
constexpr int kMaxAliasDepth = 16;
// Largest mesh accepted, in points.
constexpr long long kMaxMeshPoints = 10'000'000;
// What the key wait hands back.
constexpr const char* kKeyboardEvent = "keyboard";

struct NamedColor {
    const char* name;
    Rgb rgb;
};
constexpr NamedColor kColors[] = {
    {"black", {0, 0, 0}},   {"white", {1, 1, 1}},   {"red", {1, 0, 0}},     {"green", {0, 1, 0}},
    {"blue", {0, 0, 1}},    {"yellow", {1, 1, 0}},  {"cyan", {0, 1, 1}},    {"magenta", {1, 0, 1}},
    {"grey", {.5f, .5f, .5f}}, {"gray", {.5f, .5f, .5f}},
};

const Rgb* find_color(const std::string& name)
{
    for (const NamedColor& c : kColors)
        if (name == c.name) return &c.rgb;
    return nullptr;
}

bool is_picture(const std::string& path)
{
    // "/driver/<kind>/<window>": three names, none empty.
    if (path.rfind("/driver/", 0) != 0) return false;
    // The search starts at 8, just past "/driver/". In "/driver/x11/window0" it finds the slash at
    // 11, with a kind before it and a window name without further slashes after it; "/driver/x11"
    // has no such slash and is refused.
    std::size_t kind_end = path.find('/', 8);
    return kind_end != std::string::npos && kind_end > 8 && kind_end + 1 < path.size() &&
           path.find('/', kind_end + 1) == std::string::npos;
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole text comes back.
std::string last_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

bool finite3(double x, double y, double z) { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

void reset_aliases(std::map<std::string, std::string>& aliases)
{
    aliases.clear();
    aliases["?picture"] = "/driver/x11/window0";
    // This is an alias of an alias, looked up at each use, so redefining "?picture" moves the
    // keyboard segment along with it.
    aliases["?keyboard"] = "?picture";
}

}  // namespace

Library::Library() { reset_aliases(aliases_); }

// ------------------------------------------------------------ messages

void Library::record(const TraceLine& line)
{
    recorder_.write(line, [this](const std::string& error) { report(error); });
}

// With a limit of 2 the first two messages appear, the second followed by the notice, and the
// third is dropped. A limit of 0 drops the messages and the notice too. messages_ also counts
// while the limit is off, so a limit switched on later takes earlier messages into account.
void Library::report(const std::string& message)
{
    if (message_limit_on_ && messages_ >= message_limit_) return;
    ++messages_;
    std::fprintf(stderr, "hoops32: %s\n", message.c_str());
    if (message_limit_on_ && messages_ == message_limit_)
        std::fprintf(stderr, "hoops32: message limit reached, further messages are not shown\n");
}

Segment* Library::open_or_report(const char* call)
{
    auto it = segments_.find(current_);
    if (current_.empty() || it == segments_.end()) {
        report(std::string(call) + ": no segment is open");
        return nullptr;
    }
    return &it->second;
}

// Turns a name into an absolute path. With the starting aliases "?keyboard/a" becomes "?picture/a"
// and then "/driver/x11/window0/a". Each failure is reported here and gives an empty path, so
// callers just test for that.
std::string Library::resolve(const std::string& name)
{
    std::string path = name;
    for (int depth = 0; !path.empty() && path[0] == '?'; ++depth) {
        std::size_t slash = path.find('/');
        std::string alias = path.substr(0, slash);
        auto it = aliases_.find(alias);
        if (it == aliases_.end()) {
            report("undefined alias \"" + alias + "\"");
            return {};
        }
        // Sixteen replacements are allowed; an alias still in front after them, as when "?a" is
        // defined as "?a", ends the loop here.
        if (depth == kMaxAliasDepth) {
            report("alias \"" + alias + "\" refers to itself");
            return {};
        }
        path = it->second + (slash == std::string::npos ? std::string() : path.substr(slash));
    }
    if (path.empty()) {
        report("empty segment name");
        return {};
    }
    // Relative names go below the current segment: with "/a" open, "b" becomes "/a/b"; with none
    // open it becomes "/b".
    if (path[0] != '/') path = (current_.empty() ? std::string() : current_) + "/" + path;
    // No empty names inside a path, and no trailing slash.
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // Trailing slashes are gone by now, so "a//" passes as "a" while "a//b" is refused.
    if (path.find("//") != std::string::npos) {
        report("malformed segment name \"" + name + "\"");
        return {};
    }
    return path;
}

// ------------------------------------------------------------ the calls

void Library::reset_system()
{
    record(TraceLine(kResetSystem));
    segments_.clear();
    current_.clear();
    reset_aliases(aliases_);
    message_limit_on_ = true;
    message_limit_ = kDefaultMessageLimit;
    messages_ = 0;
    // Dropping the display and clearing display_tried_ makes the next update_display try to open
    // one again.
    display_.reset();
    display_tried_ = false;
}

void Library::define_alias(const char* alias, const char* path)
{
    record(TraceLine(kDefineAlias).text(alias).text(path));
    if (alias == nullptr || path == nullptr) {
        report("define alias: missing text");
        return;
    }
    std::string name = alias;
    // A slash is refused because resolve ends an alias at the first slash and so could not find
    // such a name again.
    if (name.size() < 2 || name[0] != '?' || name.find('/') != std::string::npos) {
        report("define alias: \"" + name + "\" is not an alias name");
        return;
    }
    if (*path == '\0') {
        report("define alias: empty path for \"" + name + "\"");
        return;
    }
    // The path is stored unresolved: it may name an alias defined later, and a loop shows up in
    // resolve when the alias is used. A second definition replaces the first.
    aliases_[name] = path;
}

void Library::open_segment(const char* name)
{
    record(TraceLine(kOpenSegment).text(name));
    if (name == nullptr) {
        report("open segment: missing name");
        return;
    }
    std::string path = resolve(name);
    if (path.empty()) return;
    // An existing segment is opened again with its contents, so texts and meshes add up until
    // reset_system.
    Segment& segment = segments_[path];
    segment.path = path;
    // Later relative names build on this path: opening "a" and then "b" after a reset gives "/a"
    // and "/a/b". A name that failed to resolve leaves the former segment current.
    current_ = path;
}

void Library::set_system_options(const char* options)
{
    record(TraceLine(kSetSystemOptions).text(options));
    if (options == nullptr) {
        report("set system options: missing text");
        return;
    }
    OptionList list = parse_options(options);
    if (!list.error.empty()) {
        report(std::string("set system options: ") + list.error);
        return;
    }
    // Both values are worked on as copies and stored after the loop, so a bad option leaves the
    // old limit in force even when a good one came before it.
    bool limit_on = message_limit_on_;
    long limit = message_limit_;
    for (const Option& o : list.items) {
        if (o.name != "message limit") {
            report("set system options: unknown option \"" + o.name + "\"");
            return;
        }
        if (o.negated) {
            limit_on = false;
            continue;
        }
        auto n = o.has_value ? parse_integer(o.value) : std::nullopt;
        if (!n || *n < 0) {
            report("set system options: message limit needs a count");
            return;
        }
        limit_on = true;
        limit = *n;
    }
    message_limit_on_ = limit_on;
    message_limit_ = limit;
}

// Shared by the four attribute calls; apply decides which names and values are understood. Options
// are applied in order, so the later of two settings of the same attribute wins.
bool Library::parse_into(const char* call, const char* options, Attributes& attributes,
                         bool (Library::*apply)(const Option&, Attributes&))
{
    if (options == nullptr) {
        report(std::string(call) + ": missing text");
        return false;
    }
    OptionList list = parse_options(options);
    if (!list.error.empty()) {
        report(std::string(call) + ": " + list.error + " in \"" + options + "\"");
        return false;
    }
    // All or nothing: the options go to a copy that replaces the
    // attributes only when every one of them was understood.
    Attributes changed = attributes;
    for (const Option& o : list.items)
        if (!(this->*apply)(o, changed)) {
            report(std::string(call) + ": cannot use \"" + o.name + "\" in \"" + options + "\"");
            return false;
        }
    attributes = changed;
    return true;
}

bool Library::apply_driver_option(const Option& o, Attributes& a)
{
    if (o.name == "subscreen") {
        if (o.negated) {
            a.subscreen = Subscreen{};
            return true;
        }
        if (!o.parenthesised) return false;
        auto v = parse_reals(o.value);
        if (!v || v->size() != 4) return false;
        Subscreen s{(*v)[0], (*v)[1], (*v)[2], (*v)[3]};
        // The edges have to stay within -1 to 1 and enclose an area, so left equal to right is
        // refused. Negating the whole condition refuses a NaN too, since it fails each comparison.
        if (!(s.left >= -1 && s.left < s.right && s.right <= 1 && s.bottom >= -1 && s.bottom < s.top &&
              s.top <= 1))
            return false;
        a.subscreen = s;
        return true;
    }
    if (o.name == "debug") {
        if (o.negated) {
            a.debug = 0;
            return true;
        }
        auto n = o.has_value && !o.parenthesised ? parse_integer(o.value) : std::nullopt;
        if (!n) return false;
        a.debug = *n;
        return true;
    }
    return false;
}

// The attributes parameter has no name because nothing is stored: true just says that the option
// matches what the renderer does.
bool Library::apply_rendering_option(const Option& o, Attributes&)
{
    // The renderer has one hidden-surface method and one interpolation;
    // naming them is accepted, asking for another is not.
    if (o.negated || !o.has_value || o.parenthesised) return false;
    if (o.name == "hsr algorithm") return o.value == "software z-buffer";
    if (o.name == "lighting interpolation") return o.value == "gouraud";
    return false;
}

bool Library::apply_color_option(const Option& o, Attributes& a)
{
    if (o.negated || !o.has_value) return false;
    // A parenthesised value is itself an option list and is parsed a second time, its parts
    // setting the diffuse and specular colours. A bad second part can leave the first already set
    // in a, which does not matter because a is parse_into's copy.
    if (o.name == "faces" && o.parenthesised) {
        OptionList parts = parse_options(o.value);
        if (!parts.error.empty() || parts.items.empty()) return false;
        for (const Option& part : parts.items) {
            const Rgb* c = part.has_value && !part.parenthesised && !part.negated ? find_color(part.value)
                                                                                  : nullptr;
            if (c == nullptr) return false;
            if (part.name == "diffuse") a.face_diffuse = *c;
            else if (part.name == "specular") a.face_specular = *c;
            else return false;
        }
        return true;
    }
    // A plain colour for faces sets the diffuse part and leaves the specular one as it was.
    const Rgb* c = o.parenthesised ? nullptr : find_color(o.value);
    if (c == nullptr) return false;
    if (o.name == "faces") a.face_diffuse = *c;
    else if (o.name == "edges") a.edge_color = *c;
    else if (o.name == "markers") a.marker_color = *c;
    else if (o.name == "text") a.text_color = *c;
    else if (o.name == "light" || o.name == "lights") a.light_color = *c;
    else if (o.name == "window") a.window_color = *c;
    else return false;
    return true;
}

bool Library::apply_visibility_option(const Option& o, Attributes& a)
{
    bool on;
    if (!o.has_value) on = !o.negated;
    else if (o.parenthesised) return false;
    else if (o.value == "on") on = true;
    else if (o.value == "off") on = false;
    else return false;
    if (o.name == "faces") a.faces_visible = on;
    else if (o.name == "edges") a.edges_visible = on;
    else if (o.name == "markers") a.markers_visible = on;
    else if (o.name == "text") a.text_visible = on;
    else return false;
    return true;
}

void Library::set_driver_options(const char* options)
{
    // Recording comes before the checks, so a refused call is traced as well. Without an open
    // segment the options are not even parsed.
    record(TraceLine(kSetDriverOptions).text(options));
    if (Segment* s = open_or_report("set driver options"))
        parse_into("set driver options", options, s->attributes, &Library::apply_driver_option);
}

void Library::set_rendering_options(const char* options)
{
    record(TraceLine(kSetRenderingOptions).text(options));
    if (Segment* s = open_or_report("set rendering options"))
        parse_into("set rendering options", options, s->attributes, &Library::apply_rendering_option);
}

void Library::set_color(const char* options)
{
    record(TraceLine(kSetColor).text(options));
    if (Segment* s = open_or_report("set color"))
        parse_into("set color", options, s->attributes, &Library::apply_color_option);
}

void Library::set_visibility(const char* options)
{
    record(TraceLine(kSetVisibility).text(options));
    if (Segment* s = open_or_report("set visibility"))
        parse_into("set visibility", options, s->attributes, &Library::apply_visibility_option);
}

void Library::set_camera_position(double x, double y, double z)
{
    record(TraceLine(kSetCameraPosition).real64(x).real64(y).real64(z));
    Segment* s = open_or_report("set camera position");
    if (s == nullptr) return;
    if (!finite3(x, y, z)) {
        report("set camera position: position is not finite");
        return;
    }
    s->attributes.camera_position = {x, y, z};
}

void Library::insert_text(double x, double y, double z, const char* text)
{
    record(TraceLine(kInsertText).real64(x).real64(y).real64(z).text(text));
    Segment* s = open_or_report("insert text");
    if (s == nullptr) return;
    if (text == nullptr || !finite3(x, y, z)) {
        report("insert text: missing text or point not finite");
        return;
    }
    s->texts.push_back({{x, y, z}, text});
}

void Library::insert_mesh(std::int32_t rows, std::int32_t columns, const float* points)
{
    TraceLine line(kInsertMesh);
    line.integer(rows).integer(columns);
    // The product is formed in 64 bits: 100000 x 100000 would overflow 32 bits before it could be
    // compared with the size limit.
    long long count = (long long)rows * columns;
    // The coordinates are read for the trace under the same conditions the mesh needs further
    // down, so a null pointer or bad size is traced by its numbers alone. A 2 x 3 mesh adds 18
    // reals.
    if (points != nullptr && rows > 0 && columns > 0 && count <= kMaxMeshPoints)
        for (long long i = 0; i < count * 3; ++i) line.real32(points[i]);
    record(line);

    Segment* s = open_or_report("insert mesh");
    if (s == nullptr) return;
    if (points == nullptr || rows <= 0 || columns <= 0 || count > kMaxMeshPoints) {
        report("insert mesh: bad size " + std::to_string(rows) + " x " + std::to_string(columns) +
               " or no points");
        return;
    }
    Mesh mesh;
    mesh.rows = rows;
    mesh.columns = columns;
    mesh.points.assign(points, points + count * 3);
    s->meshes.push_back(std::move(mesh));
}

void Library::show_on_display(const Segment& segment)
{
    // Needs an open display_, which update_display tests. The box comes first because the picture
    // is rendered at its pixel size.
    PixelBox box = subscreen_pixels(segment.attributes.subscreen, display_->screen_width(),
                                    display_->screen_height());
    display_->show(segment.path, box, render(segment, box.width, box.height));
}

void Library::write_picture_file(const Segment& segment)
{
    PixelBox box = subscreen_pixels(segment.attributes.subscreen, kFileScreenWidth, kFileScreenHeight);
    const char* setting = std::getenv("KMRGFXPNG");
    std::string path = setting != nullptr && *setting != '\0' ? setting : last_name(segment.path) + ".png";
    std::string error = write_png(path, render(segment, box.width, box.height));
    if (!error.empty()) report("cannot write the picture: " + error);
}

void Library::update_display()
{
    record(TraceLine(kUpdateDisplay));
    // The display is tried once, on the first update after the start or a reset; after a failure
    // later updates write files without reporting it again.
    if (!display_tried_) {
        display_tried_ = true;
        std::string error;
        display_ = XDisplay::open(error);
        if (!error.empty()) report(error + ", the picture goes to a file");
    }
    for (const auto& entry : segments_) {
        if (!is_picture(entry.first)) continue;
        if (display_) show_on_display(entry.second);
        else write_picture_file(entry.second);
    }
}

void Library::enable_event(const char* segment, const char* key)
{
    record(TraceLine(kEnableEvent).text(segment).text(key));
    if (segment == nullptr || key == nullptr) {
        report("enable event: missing text");
        return;
    }
    OptionList keys = parse_options(key);
    if (!keys.error.empty() || keys.items.size() != 1 || keys.items[0].name != "anything" ||
        keys.items[0].has_value || keys.items[0].negated) {
        report(std::string("enable event: unknown key \"") + key + "\"");
        return;
    }
    std::string path = resolve(segment);
    if (path.empty()) return;
    // The segment is created when missing, but the current segment stays as it was, unlike in
    // open_segment.
    Segment& s = segments_[path];
    s.path = path;
    s.keyboard_enabled = true;
}

// One line of standard input; end of input (or a read error) counts too.
bool Library::wait_for_line()
{
    for (;;) {
        int c = std::getchar();
        if (c == '\n') return true;
        if (c == EOF) return false;
    }
}

void Library::await_event(char* buffer, std::int32_t capacity)
{
    record(TraceLine(kAwaitEvent).buffer(capacity));
    bool enabled = false;
    // One enabled segment is enough. With none, the call reports this and hands back an empty
    // event without waiting.
    for (const auto& entry : segments_) enabled = enabled || entry.second.keyboard_enabled;
    const char* event = "";
    if (!enabled) {
        report("await event: no event is enabled");
    } else {
        // Before the first update_display there is no display, so the wait reads standard input,
        // as it does when wait_for_key returns false. Both results of wait_for_line count as a
        // key.
        if (!(display_ && display_->wait_for_key())) wait_for_line();
        event = kKeyboardEvent;
    }
    // The capacity is checked first because 0 - 1 would wrap to a huge size. A capacity of 5 gives
    // "keyb" and the terminator, 9 the whole word.
    if (buffer != nullptr && capacity > 0) {
        std::size_t n = std::min(std::strlen(event), std::size_t(capacity) - 1);
        std::memcpy(buffer, event, n);
        buffer[n] = '\0';
    }
}

}  // namespace hoops
