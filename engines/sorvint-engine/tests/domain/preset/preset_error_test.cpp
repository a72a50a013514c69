/*
 * Compares the text from PresetError::message() with complete literal strings, so a change of
 * wording, quoting or punctuation fails here. The first test takes errors with different payloads,
 * built from their nested types or through PresetError::io; the second varies the I/O operation
 * alone and checks the verb it puts into the message.
 */
#include "rack/domain/preset/preset_error.hpp"

#include <gtest/gtest.h>

namespace rack {
namespace {

TEST(PresetError, EveryCaseHasItsExactText) {
    struct Case {
        PresetError error;
        std::string expected;
    } const cases[] = {
        {{PresetError::UnknownModule{"reverbb"}}, "unknown rack module `reverbb`"},
        {{PresetError::UnknownControl{"reverb", "mixx"}}, "module `reverb` declares no control `mixx`"},
        {{PresetError::UnsupportedPresetSchema{2, 1}}, "rack preset schema version 2 is not supported (expected 1)"},
        {{PresetError::UnsupportedSettingsSchema{7, 1}}, "settings schema version 7 is not supported (expected 1)"},
        {{PresetError::InvalidRackJson{"/p/a.zqpreset.json", "expected value"}},
         "the file is not valid rack JSON: `/p/a.zqpreset.json`: expected value"},
        {{PresetError::FactoryName{}}, "Choose a name other than a factory preset name."},
        {PresetError::io(IoOperation::Save, "/p/x", "No space left on device"),
         "could not save `/p/x`: No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.error.message(), c.expected);
    }
}

TEST(PresetError, IoOperationWords) {
    struct Case {
        IoOperation operation;
        const char* word;
    } const cases[] = {{IoOperation::Read, "read"},     {IoOperation::Create, "create"}, {IoOperation::Encode, "encode"},
                       {IoOperation::Save, "save"},     {IoOperation::Open, "open"},     {IoOperation::Lock, "lock"},
                       {IoOperation::Delete, "delete"}, {IoOperation::List, "list"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        // Path and detail stay fixed, so the verb is the one thing that varies: Read must give
        // "could not read `f`: m". This also pins the argument order of io(): operation, then
        // path, then detail.
        EXPECT_EQ(PresetError::io(c.operation, "f", "m").message(), std::string("could not ") + c.word + " `f`: m");
    }
}

}  // namespace
}  // namespace rack
