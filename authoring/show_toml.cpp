// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/show_toml.h"

#include <algorithm>

namespace authoring {
namespace {

std::string key_name(std::string_view section, std::string_view key) {
  return section.empty() ? std::string(key) : std::string(section) + "." + std::string(key);
}

}  // namespace

ShowToml::ShowToml(std::string show_file, Problems& problems)
    : show_file_(std::move(show_file)), folder_(std::filesystem::path(show_file_).parent_path()), problems_(problems) {
  source_files_.push_back(show_file_);
}

SourceLocation ShowToml::at(const toml::source_region& region) const {
  return {show_file_, static_cast<unsigned>(region.begin.line), static_cast<unsigned>(region.begin.column)};
}

void ShowToml::check_keys(const toml::table& table, std::string_view section,
                          std::initializer_list<std::string_view> allowed) {
  for (const auto& [key, value] : table) {
    if (std::find(allowed.begin(), allowed.end(), key.str()) != allowed.end()) continue;
    std::string known;
    for (const auto& a : allowed) known += (known.empty() ? "" : ", ") + std::string(a);
    add(at(key.source()), "unknown key \"" + std::string(key.str()) + "\"" +
                              (section.empty() ? std::string() : " in [" + std::string(section) + "]") +
                              " (known: " + known + ")");
  }
}

const toml::table* ShowToml::section(const toml::table& root, std::string_view name, bool required) {
  const toml::node* node = root.get(name);
  if (!node) {
    if (required) add(whole_show(), "the show needs a [" + std::string(name) + "] table");
    return nullptr;
  }
  if (!node->is_table()) {
    add(at(*node), "\"" + std::string(name) + "\" must be a table ([" + std::string(name) + "])");
    return nullptr;
  }
  return node->as_table();
}

std::optional<long long> ShowToml::integer(const toml::table& table, std::string_view section, std::string_view key,
                                           long long low, long long high, std::string_view field) {
  const toml::node* node = table.get(key);
  if (!node) return std::nullopt;
  if (!field.empty()) note_field(field, at(*node));
  const auto value = node->value<long long>();
  if (!node->is_integer() || !value) {
    add(at(*node), key_name(section, key) + " must be a whole number");
    return std::nullopt;
  }
  if (*value < low || *value > high) {
    add(at(*node), key_name(section, key) + " must be " + std::to_string(low) + ".." + std::to_string(high) + ", is " +
                       std::to_string(*value));
    return std::nullopt;
  }
  return value;
}

const toml::node* ShowToml::string_node(const toml::table& table, std::string_view section, std::string_view key) {
  const toml::node* node = table.get(key);
  if (node && !node->is_string()) {
    add(at(*node), key_name(section, key) + " must be a string");
    return nullptr;
  }
  return node;
}

std::optional<std::string> ShowToml::file_of(const toml::table& table, std::string_view section, SourceLocation& where,
                                             bool required) {
  const toml::node* node = string_node(table, section, "file");
  where = node ? at(*node) : at(table);
  if (!node) {
    if (required && table.get("file") == nullptr) add(at(table), "[" + std::string(section) + "] needs file = \"...\"");
    return std::nullopt;
  }
  const std::filesystem::path name = std::filesystem::path(*node->value<std::string>());
  std::string path = (name.is_absolute() ? name : folder_ / name).string();
  source_files_.push_back(path);
  return path;
}

bool ShowToml::read_file(const std::string& path, const SourceLocation& where, std::string& bytes,
                         std::size_t max_bytes) {
  std::string error;
  if (read_whole_file(path, bytes, error, max_bytes, &inputs_)) return true;
  add(where, "cannot read " + path + ": " + error);
  return false;
}

}  // namespace authoring
