#pragma once

#include "runtime/Exception.h"

namespace kovdan::runtime {

class EStreamError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EStreamError"; }
};

class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
  const char* ClassName() const override { return "EFOpenError"; }
};

class EReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
  const char* ClassName() const override { return "EReadError"; }
};

}  // namespace kovdan::runtime
