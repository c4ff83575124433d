// The library's state and its calls, one method per ordinal (hoops32.h
// lists them). Every call is recorded first, then checked and carried out;
// bad input is reported as a message and the call changes nothing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/hoops/options.h"
#include "platform/hoops/scene.h"
#include "platform/hoops/trace.h"
#include "platform/hoops/x11_display.h"

namespace hoops {

// Screen assumed for pictures written to a file.
constexpr int kFileScreenWidth = 1280;
constexpr int kFileScreenHeight = 1024;
// Messages shown before the library falls silent, unless "no message limit".
constexpr long kDefaultMessageLimit = 10;

class Library {
public:
    Library();

    void reset_system();
    void define_alias(const char* alias, const char* path);
    void open_segment(const char* name);
    void set_system_options(const char* options);
    void set_driver_options(const char* options);
    void set_rendering_options(const char* options);
    void set_color(const char* options);
    void set_visibility(const char* options);
    void set_camera_position(double x, double y, double z);
    void insert_text(double x, double y, double z, const char* text);
    void insert_mesh(std::int32_t rows, std::int32_t columns, const float* points);
    void update_display();
    void enable_event(const char* segment, const char* key);
    void await_event(char* buffer, std::int32_t capacity);

    // Read access for tests.
    const std::map<std::string, Segment>& segments() const { return segments_; }
    const std::string& current_segment() const { return current_; }

private:
    void record(const TraceLine& line);
    void report(const std::string& message);
    Segment* open_or_report(const char* call);
    // Full segment path of a name ("?alias/rest", "/abs" or relative to the
    // open segment); empty after reporting when it cannot be resolved.
    std::string resolve(const std::string& name);
    bool parse_into(const char* call, const char* options, Attributes& attributes,
                    bool (Library::*apply)(const Option&, Attributes&));
    bool apply_driver_option(const Option& option, Attributes& attributes);
    bool apply_rendering_option(const Option& option, Attributes& attributes);
    bool apply_color_option(const Option& option, Attributes& attributes);
    bool apply_visibility_option(const Option& option, Attributes& attributes);
    void show_on_display(const Segment& segment);
    void write_picture_file(const Segment& segment);
    static bool wait_for_line();

    std::map<std::string, std::string> aliases_;
    std::map<std::string, Segment> segments_;
    std::string current_;
    bool message_limit_on_ = true;
    long message_limit_ = kDefaultMessageLimit;
    long messages_ = 0;
    Recorder recorder_;
    std::unique_ptr<XDisplay> display_;
    bool display_tried_ = false;
};

}  // namespace hoops
