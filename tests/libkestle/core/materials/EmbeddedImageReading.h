#pragma once
// The table of embedded image headers (support/EmbeddedImageRows.h) read by a build's material
// manager as the image of a material's texture, in the text and the binary form. An image the
// reader refuses leaves the list read, and notes the input lost at the keyword it is refused
// for: its line in the text form, its byte in the binary form (the converter refuses the model
// there). An image it keeps is written back, with a note at each value it leaves out or
// replaces, and what is written reads back with no note.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "libkestle/core/materials/MaterialTestSupport.h"
#include "support/EmbeddedImageRows.h"
#include "support/InputNotes.h"

namespace embedded_image_test {

// Fixture: a material_test::MaterialManagerTest of the build.
template <class Fixture>
class EmbeddedImageReadingTest : public Fixture {
protected:
    // A list of one material whose texture 0 embeds block (the image's own RAW_IMAGE on). Read
    // through OpenText, the block's first line is line 4.
    static std::string List(const std::string& block) {
        return "MATERIAL 0 \"m\"\n  TEXTURE 0\n    RAW_IMAGE " + block +
               "  END_OF_TEXTURE\nEND_OF_MATERIAL\nEND_OF_MATERIAL_LIST\n";
    }
    static constexpr long long kBlockLine = 4;

    // Loads bytes (either form) as name: the notes of what it left out, in *lost the input it
    // lost, and in *written the list written back (text); the materials and textures are let
    // go again. A list that loses nothing reads whole; one that does may fail (a block refused
    // before its end leaves the rest to the texture's reader).
    std::string Load(const std::string& bytes, const char* name, std::string* written, SDroppedInput* lost) {
        std::unique_ptr<LoadStream> ls = this->Open(bytes, name);
        const int result = this->manager_->LoadMaterialList(ls.get());
        *lost = ls->GetDroppedInput();
        if (!lost->dropped) {
            EXPECT_EQ(0, result) << name << this->Messages();
        }
        const std::string notes =
            input_notes::InputNotes(SDroppedInput(), ls->GetLeftOutInput(), this->vfs_.get(), name);
        nuk::CVector<int> ids = *this->manager_->GetLoadedIds();
        *written = this->SaveText([&](SaveStream* ss) { this->manager_->SaveMaterialList(ss, ids); });
        ls.reset();
        this->manager_->DeleteAllUnusedMaterials();
        this->texMan_->DeleteUnusedTextures();
        return notes;
    }

    // The binary form of the list whose image is block (binary), and in *start where block
    // begins in it.
    std::string BinaryList(const std::string& block, size_t* start) {
        if (binaryList_.empty()) {
            std::unique_ptr<LoadStream> ls =
                this->OpenText(List(embedded_image::Text(embedded_image::TwoByTwo(), "    ")), "two.mdl");
            EXPECT_EQ(0, this->manager_->LoadMaterialList(ls.get()));
            nuk::CVector<int> ids = *this->manager_->GetLoadedIds();
            binaryList_ = this->Save(true, [&](SaveStream* ss) { this->manager_->SaveMaterialList(ss, ids); });
            ls.reset();
            this->manager_->DeleteAllUnusedMaterials();
            this->texMan_->DeleteUnusedTextures();
        }
        const std::string own("RAW_IMAGE\0", 10), end("RAW_IMAGE_END\0", 14);
        *start = binaryList_.find(own);
        const size_t after = binaryList_.find(end);
        EXPECT_NE(std::string::npos, *start);
        EXPECT_NE(std::string::npos, after);
        if (*start == std::string::npos || after == std::string::npos) return "";
        return binaryList_.substr(0, *start) + block + binaryList_.substr(after + end.size());
    }

    // Reads every row of the table in both forms.
    void ExpectEveryRowRead() {
        for (const embedded_image::SRow& row : embedded_image::Rows()) {
            for (const bool binary : {false, true}) {
                SCOPED_TRACE(row.what + (binary ? ", binary" : ", text"));
                embedded_image::SPlaces places;
                size_t start = 0;
                const char* name = binary ? "list.bin" : "list.mdl";
                const std::string bytes =
                    binary ? BinaryList(embedded_image::Binary(row.image, &places), &start)
                           : "#!TXT#LIST#\r\n" + List(embedded_image::Text(row.image, "    ", &places));
                // A note's place as input_notes::NoteText writes it.
                const auto place = [&](size_t at) {
                    return binary ? "byte " + std::to_string(start + at) : "line " + std::to_string(kBlockLine + (long long)at);
                };
                this->console_.messages.clear();
                std::string written;
                SDroppedInput lost;
                const std::string notes = Load(bytes, name, &written, &lost);
                if (row.refusedAt != nullptr) {
                    EXPECT_TRUE(lost.dropped) << this->Messages();
                    EXPECT_EQ(di_lost, lost.kind);
                    EXPECT_STREQ(row.refusedAt, lost.word);
                    EXPECT_EQ(place(places.Last(row.refusedAt)),
                              binary ? "byte " + std::to_string(lost.offset)
                                     : "line " + std::to_string(LineOfText(this->vfs_.get(), name, lost.offset)));
                    EXPECT_TRUE(this->Printed(MT_LOAD_ERROR, row.message))
                        << this->Messages();
                    continue;
                }
                EXPECT_FALSE(lost.dropped) << lost.word << " " << this->Messages();
                std::string expected;
                for (const embedded_image::SNote& note : row.notes)
                    expected += std::string(note.kind) + " " + note.word + " " + place(places.Of(note.word, note.nth)) + "\n";
                EXPECT_EQ(expected, notes);
                EXPECT_NE(std::string::npos, written.find("IMG_DATA_END")) << written;
                // What is written converts to itself, without a note.
                std::string again;
                EXPECT_EQ("", Load("#!TXT#LIST#\r\n" + written, "again.mdl", &again, &lost));
                EXPECT_FALSE(lost.dropped) << lost.word;
                EXPECT_EQ(written, again);
            }
        }
    }

    std::string binaryList_;  // the list of the 2 x 2 image, written in the binary form
};

}  // namespace embedded_image_test
