#pragma once
// The print preview's tool-bar pictures, drawn in code at 20 x 20 like the
// main tool bar's, by their place in the window's image list.
#include <QIcon>

enum TPreviewIcon {
    piFirstPage, piPreviousPage, piNextPage, piLastPage, piSetupPrinter, piPrint, piPageMargin, piFitToPage,
    piCentre, piClose
};

QIcon PreviewIcon(TPreviewIcon which);
