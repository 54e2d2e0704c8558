#pragma once
// The Live 12 set that the Live 11 repairs and the main-track transplant start from.
#include "document/ALSDocument.h"
#include "support/TestSupport.h"

#include <memory>

namespace testsupport {

// tests/fixtures/conform/conform-live12.xml, loaded.
inline std::unique_ptr<ALSDocument> conformFixture()
{
    return ALSDocument::fromXMLText(readFixture("conform/conform-live12.xml"));
}

} // namespace testsupport
