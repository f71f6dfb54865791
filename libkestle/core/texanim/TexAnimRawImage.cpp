#include "libkestle/core/texanim/TexAnimRawImage.h"

#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/streams/Loader.h"

// Images are not read into descriptors yet: the block is refused, so no image is ever held.

CRawImage* ReadTexAnimRawImage(LoadStream* s) {
    CConsole::Printf(thisApp != nullptr ? thisApp->GetConsole() : nullptr, MT_LOAD_ERROR, 1,
                     "RAW_IMAGE in \"%s\" can't be read\n", s->GetFileName());
    return nullptr;
}

void WriteTexAnimRawImage(SaveStream*, const CRawImage*) {}

CRawImage* CopyTexAnimRawImage(const CRawImage*) { return nullptr; }

void DeleteTexAnimRawImage(CRawImage*) {}
