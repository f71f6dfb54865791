#pragma once
// Keyword tables of window descriptions, shared by the reader and the writer. Every table
// is installed in names mode: the binary form stores the words, so the ids are internal.

#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"

namespace wnd_keys {

// The common component properties, in table order (ids 1..kPropertyCount).
enum {
    kPosX = 1,
    kPosY,
    kWidth,
    kHeight,
    kSelPosX,
    kSelPosY,
    kSelWidth,
    kSelHeight,
    kSelManual,
    kModel,
    kEndOfModel,
    kText,
    kEndOfText,
    kLayer,
    kClippingPosX,
    kClippingPosY,
    kClippingWidth,
    kClippingHeight,
    kClippingEnabled,
    kRootForGraphics,
    kNeverClip,
    kDisabled,
    kHidden,
    kClearOff,
    kClearColor,
    kColorWindow,  // the seven window colours follow in their index order
    kColorHighlight,
    kColorBtnFace,
    kColorBtnShadow,
    kColorBtnHighlight,
    kColor3DLight,
    kColor3DDkShadow,
    kTooltip,
    kLongTooltip,
    kSoundMouseOverGained,
    kSoundDrop,
    kAutoResize,
    kResizeTypeX,
    kResizeTypeY,
    kResize,  // the five resize words
    kNoResize,
    kMove,
    kRelMove,
    kRelResize,
    kDummyStyle,
    kScaleType,
    kScaleSizeX,
    kScaleSizeY,
    kComponent,
    kGenerateCode,
    kLocalize,
    kDisableLocalizations,
    kPropertyCount = kDisableLocalizations
};

// The frame of a component: what the writer writes around properties and children.
enum { kWrProperties = 1, kWrEndOfProperties, kWrControls, kWrEndOfControls, kWrEndOfComponent, kWrDebug };
// The frame as the reader reads it.
enum { kRdProperties = 1, kRdControls, kRdEndOfComponent };

void InstallProperties(LoadStream& s);
void InstallProperties(SaveStream& s);
void InstallReadFrame(LoadStream& s);
void InstallWriteFrame(SaveStream& s);
// {1 WINDOW}.
void InstallWindow(LoadStream& s);
void InstallWindow(SaveStream& s);
// {1 END_OF_PROPERTIES} and {1 END_OF_CONTROLS}: the ends of the two blocks.
void InstallEndOfProperties(LoadStream& s);
void InstallEndOfControls(LoadStream& s);
// The control-type keywords (ControlTypes.h).
void InstallControlTypes(LoadStream& s);

// The word of a property id (1..kPropertyCount), for reports.
const char* PropertyWord(int id);

// The resize type of a resize word id, or -1 for any other id; and back.
int ResizeTypeOfWord(int id);
int WordOfResizeType(int type);

}  // namespace wnd_keys
