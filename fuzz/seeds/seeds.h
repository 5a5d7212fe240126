// The seed writer's pieces (see make_seeds.cpp).
#pragma once

#include <string>

// A file of the source tree ("data/QAX_FC.CFG").
std::string seeds_source_file(const std::string& name);
// Writes <corpus>/<target>/seed-<name>.
void seeds_write(const std::string& target, const std::string& name, const std::string& bytes);

void drop_file_seeds();
void text_seeds();
void bso_seeds();
void frame_seeds();
void web_seeds();
void package_seeds();
