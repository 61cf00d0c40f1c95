#pragma once
// The common layer's words: what sets a description's technical detail apart from the
// Japanese sentence before it (see common/described.hpp).
namespace tarnivex::messages {

inline constexpr const char* kDetail = "詳細: ";

}  // namespace tarnivex::messages
