// The object factories of the VTK modules the volume view relies on,
// registered once for the library (and released when it is unloaded).
// Registering them here, instead of through VTK's autoinit compile
// definitions, keeps those definitions off every other compile line.
#include <vtkAutoInit.h>

VTK_MODULE_INIT(vtkRenderingOpenGL2);
VTK_MODULE_INIT(vtkRenderingVolumeOpenGL2);
VTK_MODULE_INIT(vtkInteractionStyle);
VTK_MODULE_INIT(vtkRenderingFreeType);
VTK_MODULE_INIT(vtkRenderingUI);
