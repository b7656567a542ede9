#pragma once
// The program says each of its texts in the character set of the platform's
// messages: code page 932 on Windows, UTF-8 on POSIX.

#include "platform/Platform.h"

namespace kovdan::runtime {

template <class TText>
const TText& InMessageCharset(const TText& codePage932, const TText& utf8) {
  return platform::Current().Process.Conventions().Charset ==
                 platform::TMessageCharset::mcCodePage932
             ? codePage932
             : utf8;
}

}  // namespace kovdan::runtime
