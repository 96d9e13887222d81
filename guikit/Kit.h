#pragma once
// Everything of our GUI kit in one include.

#include "guikit/AEffGUIEditor.h"
#include "guikit/CBitmap.h"
#include "guikit/CControl.h"
#include "guikit/CDrawContext.h"
#include "guikit/CFrame.h"
#include "guikit/CGeometry.h"
#include "guikit/CKnob.h"
#include "guikit/CParamDisplay.h"
#include "guikit/CView.h"
#include "guikit/CViewContainer.h"
#include "guikit/PlatformWindow.h"
