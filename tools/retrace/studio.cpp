// SPDX-License-Identifier: GPL-3.0-or-later
// retrace studio DIR: a page on this machine, beside the show playing live, that edits the
// show's sources in DIR: the path drawn over the picture, the script, the settings of
// show.toml, the end screen, the picture and the font; or the roster's sources (roster.toml):
// the names, the picture, the font sheet and the sprites. The files stay the one source of truth: every save writes the
// source (through io::OutputFile) and builds the show as retrace build does, and the page
// plays the new image.
//
// The server listens on 127.0.0.1 only, at a free port, and every request must carry the
// random token that the printed address holds as its first path part, so that no other page
// in the browser and no other user of the machine reaches it. It serves the studio's own
// page (embedded in this tool), the intro page of make web to play the show, and the sources
// that show.toml names, each only inside DIR (studio_show.h).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

#include <httplib.h>
#include <toml++/toml.h>

#include "authoring/problems.h"
#include "authoring/roster_sources.h"
#include "authoring/show_builder.h"
#include "roster/assets.h"
#include "intro/image_file.h"
#include "io/ending_signals.h"
#include "io/output_file.h"
#include "io/printable.h"
#include "tools/retrace/commands.h"
#include "tools/retrace/new_show.h"
#include "tools/retrace/studio_show.h"
#include "tools/retrace/web_page.h"
#include "tools/retrace/write_folder.h"

namespace studio_page {
std::span<const std::uint8_t> studio_html();
std::span<const std::uint8_t> studio_js();
std::span<const std::uint8_t> studio_css();
}  // namespace studio_page

extern char** environ;

namespace retrace {
namespace {

namespace fs = std::filesystem;
using studio::ShowFolder;

constexpr const char* kCommand = "retrace studio";
constexpr const char* kPageFolder = "page";  // where "Make a page" writes, inside the show's folder
// The answers' type, spelt so that cpp-httplib does not compress them: compressing a build's
// answer (the image in it) with brotli took about 180 ms, and on 127.0.0.1 it saves nothing.
constexpr const char* kJson = "application/json; charset=utf-8";

struct StudioOptions {
  std::string folder;
  std::string pages;
  bool open_browser = true;
};

std::string text_of(std::span<const std::uint8_t> bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

// 128 bits from the system's random source, as hex: the part of the address that no other
// page can guess.
std::string random_token() {
  std::random_device source;
  std::string token;
  for (int i = 0; i < 4; ++i) {
    char word[9];
    std::snprintf(word, sizeof word, "%08x", static_cast<unsigned>(source()));
    token += word;
  }
  return token;
}

std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k) group = group << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    for (std::size_t k = 0; k < 4; ++k) out.push_back(k <= n ? kDigits[(group >> (18 - 6 * k)) & 63] : '=');
  }
  return out;
}

std::string json(const toml::table& table) {
  std::ostringstream out;
  out << toml::json_formatter{table};
  return out.str();
}

toml::table problem_json(const studio::ProblemRecord& record) {
  return toml::table{{"file", record.file},
                     {"line", static_cast<std::int64_t>(record.line)},
                     {"column", static_cast<std::int64_t>(record.column)},
                     {"message", record.message},
                     {"warning", record.warning}};
}

const char* content_type(const std::string& name) {
  const std::string extension = fs::path(name).extension().string();
  if (extension == ".png") return "image/png";
  if (extension == ".txt" || extension == ".toml") return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

class Studio {
 public:
  // `roster`: the folder holds the roster's sources (roster.toml), else an intro show's.
  Studio(const fs::path& folder, const fs::path& pages, bool roster)
      : folder_(folder),
        pages_(pages),
        token_(random_token()),
        roster_(roster),
        main_file_(roster ? "roster.toml" : "show.toml") {
    player_ = read_program_page(pages, roster ? "roster" : "intro", "show.img", player_failure_);
    build();  // the player's first image, before the page asks
  }

  const std::string& token() const { return token_; }
  const fs::path& folder() const { return folder_.root(); }

  void route(httplib::Server& server) {
    // Every request carries the token as its first path part; anything else is refused
    // before it reaches a handler.
    server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
      const std::string prefix = "/" + token_ + "/";
      if (request.path.compare(0, prefix.size(), prefix) != 0) {
        response.status = 403;
        response.set_content("this studio's address holds its token: use the address retrace studio printed\n",
                             "text/plain");
        return httplib::Server::HandlerResponse::Handled;
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });
    const std::string at = "/" + token_ + "/";
    server.Get(at, [](const httplib::Request&, httplib::Response& response) {
      response.set_content(text_of(studio_page::studio_html()), "text/html; charset=utf-8");
    });
    server.Get(at + "studio.js", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(text_of(studio_page::studio_js()), "text/javascript; charset=utf-8");
    });
    server.Get(at + "studio.css", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(text_of(studio_page::studio_css()), "text/css; charset=utf-8");
    });
    server.Get(at + "player/(.*)", [this](const httplib::Request& request, httplib::Response& response) {
      serve_player(request.matches[1], response);
    });
    server.Get(at + "api/show", [this](const httplib::Request&, httplib::Response& response) {
      const std::lock_guard lock(mutex_);
      response.set_content(json(show_answer()), kJson);
    });
    server.Get(at + "files/(.*)", [this](const httplib::Request& request, httplib::Response& response) {
      const std::lock_guard lock(mutex_);
      serve_source(request.matches[1], response);
    });
    server.Put(at + "files/(.*)", [this](const httplib::Request& request, httplib::Response& response) {
      const std::lock_guard lock(mutex_);
      save_source(request.matches[1], request.body, response);
    });
    server.Post(at + "api/path", [this](const httplib::Request& request, httplib::Response& response) {
      const std::lock_guard lock(mutex_);
      preview_path(request.body, response);
    });
    server.Post(at + "api/settings", [this](const httplib::Request& request, httplib::Response& response) {
      const std::lock_guard lock(mutex_);
      save_settings(request.body, response);
    });
    server.Post(at + "api/page", [this](const httplib::Request&, httplib::Response& response) {
      const std::lock_guard lock(mutex_);
      make_page(response);
    });
  }

 private:
  // What the page starts from: the first build, the show's sources, and its settings' values.
  toml::table show_answer() {
    toml::table answer = build();
    toml::array sources;
    for (const auto& source : current_sources()) sources.push_back(toml::table{{"role", source.role}, {"name", source.name}});
    answer.insert("sources", std::move(sources));
    answer.insert("folder", folder_.root().filename().string());
    answer.insert("kind", roster_ ? "roster" : "intro");
    answer.insert("player", player_ ? std::string() : player_failure_);
    toml::table settings;
    const std::string show_toml = read_show_toml();
    for (const char* key : {"effects.pre", "effects.intro", "effects.exit", "effects.slide_in_step", "effects.slide_out_step",
                            "effects.tile_order_in", "effects.tile_order_out", "scroller.speed"}) {
      const std::string place = key;
      const auto dot = place.find('.');
      settings.insert(place, studio::value_text(show_toml, place.substr(0, dot), place.substr(dot + 1)));
    }
    answer.insert("settings", std::move(settings));
    return answer;
  }
  static void refuse(httplib::Response& response, int status, const std::string& message) {
    response.status = status;
    response.set_content(json(toml::table{{"error", message}}), kJson);
  }

  // show.toml, or the roster's roster.toml.
  std::string read_show_toml() const {
    std::string text, error;
    authoring::read_whole_file((folder_.root() / main_file_).string(), text, error, authoring::kMaxShowTomlBytes);
    return text;
  }
  std::vector<studio::ShowSource> current_sources() const {
    return roster_ ? studio::named_roster_sources(read_show_toml()) : studio::named_sources(read_show_toml());
  }

  // The file `name` names, when it is one of the show's sources and lies inside the folder.
  std::optional<fs::path> source_file(const std::string& name, std::string& reason) const {
    const auto sources = current_sources();
    if (std::none_of(sources.begin(), sources.end(), [&](const auto& source) { return source.name == name; })) {
      reason = io::quoted(name) + ": not one of the sources " + main_file_ + " names";
      return std::nullopt;
    }
    return folder_.inside(name, reason);
  }

  // Builds the show as retrace build does; the answer holds every problem and warning as a
  // record, and the image (base64) when it built.
  toml::table build() {
    const auto started = std::chrono::steady_clock::now();
    toml::array problems;
    const std::string prefix = folder_.root().string() + "/";
    bool sources_inside = true;
    for (const auto& source : current_sources()) {
      std::string reason;
      if (!folder_.inside(source.name, reason)) {
        problems.push_back(problem_json({main_file_, 0, 0, reason + "; the studio reads and writes only inside the show's folder", false}));
        sources_inside = false;
      }
    }
    std::string image;
    toml::array palette;
    if (sources_inside && roster_) {
      const authoring::RosterBuild built = authoring::build_roster((folder_.root() / main_file_).string());
      for (const auto& line : built.problems) problems.push_back(problem_json(studio::problem_record(line, prefix)));
      for (const auto& line : built.warnings) problems.push_back(problem_json(studio::problem_record(line, prefix)));
      if (built.assets) {
        const auto bytes = roster::pack_assets(*built.assets);
        image.assign(bytes.begin(), bytes.end());
      }
    } else if (sources_inside) {
      const authoring::BuildResult built = authoring::build_show((folder_.root() / "show.toml").string());
      for (const auto& line : built.problems) problems.push_back(problem_json(studio::problem_record(line, prefix)));
      for (const auto& line : built.warnings) problems.push_back(problem_json(studio::problem_record(line, prefix)));
      if (built.blocks) {
        const auto bytes = intro::bytes_from_blocks(*built.blocks);
        image.assign(bytes.begin(), bytes.end());
        glyph_width_ = built.blocks->fields().glyph_width.get();
        palette = palette_json(studio::palette_use(*built.blocks));
      }
    }
    if (!image.empty()) last_image_ = image;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    return toml::table{{"built", !image.empty()},
                       {"problems", std::move(problems)},
                       {"image", base64(image)},
                       {"build_ms", ms},
                       {"glyph_width", static_cast<std::int64_t>(glyph_width_)},
                       {"palette", std::move(palette)}};
  }

  // One record an entry: [red, green, blue, 1 when the font draws with it, 1 when the script's
  // palette commands use it].
  static toml::array palette_json(const studio::PaletteUse& use) {
    toml::array entries;
    for (std::size_t e = 0; e < 256; ++e) {
      entries.push_back(toml::array{static_cast<std::int64_t>(use.colours[e][0]), static_cast<std::int64_t>(use.colours[e][1]),
                                    static_cast<std::int64_t>(use.colours[e][2]), use.font[e] ? 1 : 0, use.script[e] ? 1 : 0});
    }
    return entries;
  }

  void serve_player(const std::string& name, httplib::Response& response) {
    const std::lock_guard lock(mutex_);
    if (!player_) return refuse(response, 404, player_failure_);
    if (name == "index.html") return response.set_content(player_->html, "text/html; charset=utf-8");
    if (name == player_->program + ".js") return response.set_content(player_->js, "text/javascript; charset=utf-8");
    if (name == player_->program + ".wasm") return response.set_content(player_->wasm, "application/wasm");
    if (name == "show.img" && !last_image_.empty()) return response.set_content(last_image_, "application/octet-stream");
    refuse(response, 404, io::quoted(name) + ": no such file of the player");
  }

  void serve_source(const std::string& name, httplib::Response& response) {
    std::string reason, bytes;
    const auto file = source_file(name, reason);
    if (!file) return refuse(response, 403, reason);
    if (!authoring::read_whole_file(file->string(), bytes, reason, authoring::kMaxPngBytes)) {
      return refuse(response, 404, io::quoted(name) + ": " + reason);
    }
    response.set_content(bytes, content_type(name));
  }

  void save_source(const std::string& name, const std::string& bytes, httplib::Response& response) {
    std::string reason;
    const auto file = source_file(name, reason);
    if (!file) return refuse(response, 403, reason);
    if (const std::string error = io::write_whole_file(file->string(), bytes); !error.empty()) {
      return refuse(response, 500, "cannot write " + name + ": " + error);
    }
    response.set_content(json(build()), kJson);
  }

  void preview_path(const std::string& text, httplib::Response& response) {
    std::string path_name = "path.txt";
    for (const auto& source : current_sources()) {
      if (source.role == "path") path_name = source.name;
    }
    const studio::PathPreview preview = studio::preview_path(text, path_name, glyph_width_);
    toml::array xs, ys, problems;
    for (const int x : preview.xs) xs.push_back(x);
    for (const int y : preview.ys) ys.push_back(y);
    for (const auto& line : preview.problems) problems.push_back(problem_json(studio::problem_record(line, "")));
    for (const auto& line : preview.warnings) problems.push_back(problem_json(studio::problem_record(line, "")));
    response.set_content(json(toml::table{{"xs", std::move(xs)}, {"ys", std::move(ys)}, {"problems", std::move(problems)}}),
                         kJson);
  }

  // The body: one change a line, "section.key=value" with the value as TOML.
  void save_settings(const std::string& body, httplib::Response& response) {
    if (roster_) return refuse(response, 409, "the roster's sources have no settings here; edit roster.toml itself");
    std::vector<studio::ValueChange> changes;
    std::istringstream lines(body);
    for (std::string line; std::getline(lines, line);) {
      if (line.empty()) continue;
      const auto equals = line.find('=');
      const auto dot = line.rfind('.', equals);
      if (equals == std::string::npos) return refuse(response, 400, io::quoted(line) + ": expected section.key=value");
      studio::ValueChange change;
      if (dot != std::string::npos) change.section = line.substr(0, dot);
      change.key = line.substr(dot == std::string::npos ? 0 : dot + 1, equals - (dot == std::string::npos ? 0 : dot + 1));
      change.value = line.substr(equals + 1);
      changes.push_back(std::move(change));
    }
    std::string failure;
    const auto changed = studio::change_values(read_show_toml(), changes, failure);
    if (!changed) return refuse(response, 409, failure);
    if (const std::string error = io::write_whole_file((folder_.root() / "show.toml").string(), *changed); !error.empty()) {
      return refuse(response, 500, "cannot write show.toml: " + error);
    }
    response.set_content(json(build()), kJson);
  }

  void make_page(httplib::Response& response) {
    if (!player_) return refuse(response, 409, player_failure_);
    if (last_image_.empty()) return refuse(response, 409, "the show has not built yet: fix its problems first");
    const std::string image_name = folder_.root().filename().string() + ".img";
    const std::string folder = (folder_.root() / kPageFolder).string();
    std::string failure;
    const auto page = read_program_page(pages_, player_->program, image_name, failure);
    if (!page) return refuse(response, 500, failure);
    // The same page as one file too, to send to someone: it plays when opened from anywhere.
    const auto single_file = single_file_page(*page, last_image_, failure);
    if (!single_file) return refuse(response, 500, page->program + ".html" + failure);
    const std::string single_file_name = folder_.root().filename().string() + ".html";
    if (const std::string error =
            write_web_page(folder, *page, image_name, last_image_, pages_, true, nullptr, {{single_file_name, *single_file}});
        !error.empty()) {
      return refuse(response, 500, error);
    }
    response.set_content(json(toml::table{{"folder", std::string(kPageFolder)}, {"image", image_name},
                                          {"single_file", single_file_name}}),
                         kJson);
  }

  ShowFolder folder_;
  fs::path pages_;  // the pages make web built, which the player and Make a page come from
  std::string token_;
  bool roster_;
  std::string main_file_;
  std::optional<ProgramPage> player_;
  std::string player_failure_;
  std::mutex mutex_;  // one request at a time reads, writes and builds
  std::string last_image_;
  unsigned glyph_width_ = 16;
};

// Opens the address in the desktop's browser, where there is a desktop; nothing is waited for.
void open_in_browser(const std::string& address) {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!x || !*x) && (!wayland || !*wayland)) return;
  const char* argv[] = {"xdg-open", address.c_str(), nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return;
  // Reaped when it ends, so that it leaves no zombie behind while the studio runs.
  std::thread([child] { waitpid(child, nullptr, 0); }).detach();
}

bool is_empty_folder(const std::string& folder) {
  std::error_code error;
  return !fs::exists(folder, error) || (fs::is_directory(folder, error) && fs::is_empty(folder, error));
}

int run_studio(const StudioOptions& options) {
  if (is_empty_folder(options.folder)) {
    if (const std::string failure = write_folder(options.folder, new_show_files(), false); !failure.empty()) {
      report(kCommand, failure);
      return kInputWrong;
    }
    std::printf("%s: a new show, from retrace new\n", io::printable(options.folder).c_str());
  }
  std::error_code error;
  if (!fs::is_directory(options.folder, error)) {
    report(kCommand, options.folder + ": not a folder; give the folder of a show, or an empty one to start a new show in");
    return kInputWrong;
  }
  const bool roster = fs::is_regular_file(fs::path(options.folder) / "roster.toml", error);
  if (!roster && !fs::is_regular_file(fs::path(options.folder) / "show.toml", error)) {
    report(kCommand, options.folder + ": holds no show.toml (nor roster.toml); give a show's folder, or an empty one to start a new show in");
    return kInputWrong;
  }

  Studio studio(options.folder, options.pages.empty() ? default_pages_dir() : fs::path(options.pages), roster);
  httplib::Server server;
  // No source is larger than a PNG may be; a larger body is refused before it is read whole.
  server.set_payload_max_length(authoring::kMaxPngBytes);
  studio.route(server);
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) {
    report(kCommand, "cannot listen on 127.0.0.1");
    return kInputWrong;
  }
  const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/" + studio.token() + "/";
  std::printf("retrace studio: %s at %s (Ctrl+C ends it)\n", io::printable(studio.folder().string()).c_str(), address.c_str());
  std::fflush(stdout);
  if (options.open_browser) open_in_browser(address);

  // Ctrl+C and the other ending signals are only noted while the server runs; a watcher
  // stops it, so that every request in hand finishes and no file is left half-written.
  io::DeferredStop stop(io::DeferredStop::Run::interactive);
  std::atomic<bool> stopped = false;
  std::thread watcher([&] {
    while (!stopped) {
      if (io::DeferredStop::caught() != 0) {
        server.stop();
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  server.listen_after_bind();
  stopped = true;
  watcher.join();
  if (const int signal = io::DeferredStop::caught(); signal != 0) {
    report(kCommand, std::string("stopped by ") + io::ending_signal_name(signal));
    return 128 + signal;
  }
  return kDone;
}

}  // namespace

void add_studio_command(CLI::App& app, int& exit_code) {
  auto options = std::make_shared<StudioOptions>();
  CLI::App* cmd = app.add_subcommand(
      "studio", "Edit a show in the browser beside it playing: the path over the picture, the script, the settings, "
                "the end screen; every save builds it as retrace build does");
  cmd->add_option("folder", options->folder, "the show's folder (with its show.toml), the roster's sources (with "
                                             "roster.toml), or an empty or new one to start from retrace new's show")
      ->required()
      ->type_name("DIR");
  cmd->add_option("--pages", options->pages, "where make web put the pages (default: build/web beside build/bin)")
      ->type_name("DIR");
  cmd->add_flag("--no-open", [options](std::int64_t) { options->open_browser = false; },
                "only print the address; do not open it in the desktop's browser");
  cmd->callback([options, &exit_code] { exit_code = run_studio(*options); });
}

}  // namespace retrace
