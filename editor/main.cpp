// zub-editor: the authoring tool. Everything but the entry lives in the editor libraries.

#include "zub/editor/shell/editor_main.hpp"

int main(int argc, char** argv) { return zub::editor::editor_main(argc, argv); }
