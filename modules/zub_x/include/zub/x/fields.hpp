#pragma once
// The fields a script shows in the editor: those marked PUBLIC or EDIT, either
// from the source (defaults worked out without running anything) or from a
// live instance (current values).

#include <string>
#include <string_view>
#include <vector>

#include "zub/x/ast.hpp"
#include "zub/x/value.hpp"

namespace zub::x {

struct FieldDescription {
  std::string name;
  TypeSpec type;
  XValue value;
  FieldMarker marker = FieldMarker::None;  // never None in a result
};

// Marked fields of the class find_script_class picks for `class_name` (a match
// ignoring case, else the first class by name), with those of its RIDE
// ancestors first; empty only when the program has no class.
std::vector<FieldDescription> describe_class_fields(const Program& program, std::string_view class_name);
// The class of a script file: the program's top-level classes sorted by name
// (byte order), the first whose lower-cased name equals the lower-cased file
// stem, else the first in that order; null when the program has no class.
const ClassDecl* find_script_class(const Program& program, std::string_view stem);
// Every field (marked or not) of the class find_script_class picks and of its
// RIDE ancestors, base classes first, with defaults worked out from the source.
std::vector<FieldDescription> script_class_fields(const Program& program, std::string_view stem);

// Marked fields of a live instance in slot order, with their current values.
std::vector<FieldDescription> instance_visible_fields(const Instance& inst);

}  // namespace zub::x
