#pragma once

// The editor's zoom requests; the model only carries them to the editor view.
enum class ZoomCommand { zoomIn, zoomOut, fit, actualSize };
