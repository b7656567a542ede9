#include "app/Messages.h"

#include "platform/Platform.h"

namespace kovdan::app {

using platform::Translatable;

namespace {

constexpr std::array<std::string_view, 5> CodePage932Usage{
    "",
    "- Kovdan -  " KOVDAN_USAGE_VERSION "  by Nid",
    "   >kovdan.exe /opt file_name",
    "    /W   : "
    "\x83\x4E\x83\x8A\x83\x62\x83\x76\x83\x7B\x81\x5B\x83\x68\x82\xCC\x93\xE0\x97\x65"
    "\x82\xF0\x83\x65\x83\x4C\x83\x58\x83\x67\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xC9\x8F\x91"
    "\x82\xAB\x8F\x6F\x82\xB7",
    "    /R   : "
    "\x83\x65\x83\x4C\x83\x58\x83\x67\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCC\x93\xE0"
    "\x97\x65\x82\xF0\x83\x4E\x83\x8A\x83\x62\x83\x76\x83\x7B\x81\x5B\x83\x68\x82\xC9\x93\xC7"
    "\x82\xDE",
};

constexpr TMessageTable CodePage932Messages{
    {
        "",
        "\x83\x4E\x83\x8A\x83\x62\x83\x76\x83\x7B\x81\x5B\x83\x68\x82\xAA\x8A\x4A\x82\xAF\x82\xE7"
        "\x82"
        "\xEA\x82\xDC\x82\xB9\x82\xF1",
        "",
        "\x83\x49\x83\x76\x83\x56\x83\x87\x83\x93\x82\xAA\x8A\xD4\x88\xE1\x82\xC1\x82\xC4\x82\xA2"
        "\x82"
        "\xDC\x82\xB7",
        "\x83\x4E\x83\x8A\x83\x62\x83\x76\x83\x7B\x81\x5B\x83\x68\x82\xC9\x83\x65\x83\x4C\x83\x58"
        "\x83"
        "\x67\x83\x66\x81\x5B\x83\x5E\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1",
        "file_name "
        "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xC9\x8F\x91\x82\xAF\x82\xDC\x82\xB9\x82\xF1",
        "file_name \x82\xAA\x83\x65\x83\x4C\x83\x58\x83\x67\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xC6"
        "\x82\xB5\x82\xC4\x93\xC7\x82\xDF\x82\xDC\x82\xB9\x82\xF1",
        "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xAA\x83\x81\x83\x82\x83\x8A\x82\xC9\x93\xC7\x82\xDF"
        "\x82"
        "\xEA\x82\xDC\x82\xB9\x82\xF1",
    },
    CodePage932Usage,
    {},
};

// POSIX names the program as it is installed there, alone has --version
// and the primary selection, and speaks the user's language: these are the
// English texts, which the catalog translates.
constexpr std::array<std::string_view, 6> PosixUsage{
    "",
    "- Kovdan -  " KOVDAN_USAGE_VERSION "  by Nid",
    "   >kovdan /opt file_name",
    Translatable("    /W   : write the clipboard's contents out to a text file"),
    Translatable("    /R   : read a text file's contents onto the clipboard"),
    Translatable("    -p   : use the primary selection instead of the clipboard (--primary)"),
};

// What --help says, within 80 columns, a paragraph a text so that a
// translation may break its lines where its own language wants them.
constexpr std::array<std::string_view, 5> PosixHelp{
    Translatable("Usage: kovdan /W [FILE]   write the clipboard's text into FILE\n"
                 "  or:  kovdan /R FILE     place the text of FILE on the clipboard\n"
                 "  or:  kovdan FILE        the same as kovdan /W FILE\n"
                 "Moves plain text between the clipboard and a file, byte for byte."),
    Translatable("  /W, -W, /w, -w  write the clipboard's text into FILE, which is replaced\n"
                 "                  only once all of the text has come; without FILE, or\n"
                 "                  with -, to standard output\n"
                 "  /R, -R, /r, -r  place the bytes of FILE on the clipboard, up to its first\n"
                 "                  NUL byte and without a final Ctrl-Z; - is standard input\n"
                 "  -p, --primary   use the primary selection in place of the clipboard\n"
                 "  --              end the options: what follows is a file name\n"
                 "  -h, --help      show this help\n"
                 "      --version   show the version\n"
                 "The last option and the last file name count."),
    Translatable("The clipboard is that of the Wayland compositor in $WAYLAND_DISPLAY, else\n"
                 "the CLIPBOARD selection of the X11 display in $DISPLAY; without a desktop,\n"
                 "the store in $XDG_RUNTIME_DIR/kovdan. Over SSH, /R also sends the text to\n"
                 "your own terminal (OSC 52), and /W first asks your terminal for its\n"
                 "clipboard."),
    Translatable("Exit status: 0 when done, 2 when a transfer failed or an option is wrong,\n"
                 "1 when the clipboard refused the text of /R or an error nothing handles."),
    Translatable("The manual: man kovdan (in Japanese: LANG=ja_JP.UTF-8 man kovdan)."),
};

constexpr TMessageTable PosixMessages{
    {
        "",
        Translatable("cannot open the clipboard: %s"),
        "",
        Translatable("invalid option %s"),
        Translatable("the clipboard holds no text: %s"),
        Translatable("cannot write %s: %s"),
        Translatable("cannot read %s as a text file: %s"),
        Translatable("cannot load %s into memory: %s"),
        "kovdan " KOVDAN_VERSION,
    },
    PosixUsage,
    PosixHelp,
};

}  // namespace

const TMessageTable& Messages() {
  return platform::Current().Process.Conventions().Messages ==
                 platform::TMessageStyle::msResultLines
             ? CodePage932Messages
             : PosixMessages;
}

}  // namespace kovdan::app
