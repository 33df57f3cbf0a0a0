#pragma once

namespace vistrel::testing {

// The file manager's D-Bus interface (Nautilus, Dolphin, Nemo, Thunar...), as much of it as
// "Open Folder" asks for, for file managers of the tests' own.
inline constexpr char kFileManagerInterface[] = R"(
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="URIs" direction="in"/>
      <arg type="s" name="StartupId" direction="in"/>
    </method>
  </interface>
</node>)";

}  // namespace vistrel::testing
