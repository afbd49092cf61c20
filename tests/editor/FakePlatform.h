#pragma once
// The editor tests run on the toolkit tests' fake platform (tests/gui/FakePlatform.h), under their own
// namespace's names.

#include "tests/gui/FakePlatform.h"

namespace editor_test {

using guitest::FakeFolderDialog;
using guitest::FakeOpenSaveDialog;
using guitest::FakePlatform;
using guitest::FakePopupMenu;
using guitest::FakeText;
using guitest::FakeTextEditor;
using guitest::FakeTimer;

} // namespace editor_test
