"""Writes the header of the texts the tests expect in code page 932. They
are given here as the Windows build prints them, in UTF-8, and converted by
Python's codec (the usage text with the build's version), so that a wrong byte in the program's own tables cannot be
repeated in what the tests expect."""

import sys

TEXTS = {
    "Usage": "\r\n"
             "- Kovdan -  {version}  by Nid\r\n"
             "   >kovdan.exe /opt file_name\r\n"
             "    /W   : クリップボードの内容をテキストファイルに書き出す\r\n"
             "    /R   : テキストファイルの内容をクリップボードに読む\r\n",
    "ClipboardError": "クリップボードが開けられません",
    "BadOption": "オプションが間違っています",
    "NoText": "クリップボードにテキストデータがありません",
    "CannotWrite": "file_name ファイルに書けません",
    "FileNotFound": "file_name がテキストファイルとして読めません",
    "CannotLoad": "ファイルがメモリに読めれません",
    "NoTextFormat": "テキスト形式のデータがクリップボードにありません",
}


def literal(data):
    return '"' + "".join(f"\\x{byte:02X}" for byte in data) + '"'


def main(header, usage_version):
    lines = [
        "#pragma once",
        f"// Written by {sys.argv[0].rsplit('/', 1)[-1]} at build time.",
        "",
        "#include <string>",
        "",
        "namespace kovdan::testing::cp932 {",
        "",
    ]
    for name, text in TEXTS.items():
        data = text.format(version=usage_version).encode("cp932")
        lines.append(f"inline const std::string {name}({literal(data)}, {len(data)});")
    lines += ["", "}  // namespace kovdan::testing::cp932", ""]
    with open(header, "w", encoding="ascii") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
