// The module's component resources: the registry script of its own keys,
// its type library and its name.

#include <string>

#include "platform/com/com_resources.h"
#include "platform/ui/services/string_table.h"
#include "resources/haldoverine_ids.h"
#include "resources/resource_module.h"
#include "resources/resources.h"

namespace {

// The band's class beside what its own class registration writes, the
// browser's list of helpers, and the browser's toolbar button that shows the
// band. The keys the browser and the system own stay when the module goes.
constexpr char kRegistryScript[] = R"(HKCR
{
    NoRemove AppID
    {
        ForceRemove {6E3A8D15-B742-4C9E-8F01-D5B6C2A93E70} = s 'Morvidex QV'
        ForceRemove 'HALDOVERINE.DLL'
        {
            val AppID = s '{6E3A8D15-B742-4C9E-8F01-D5B6C2A93E70}'
        }
    }
    NoRemove CLSID
    {
        ForceRemove {B5E0936A-2C47-4F1D-8E6B-7A19D4C30E25} = s 'Morvidex QV Toolbar'
        {
            val AppID = s '{6E3A8D15-B742-4C9E-8F01-D5B6C2A93E70}'
            ForceRemove ProgID = s 'HALDOVERINE.ToolBar.1'
            ForceRemove Programmable
            ForceRemove InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'apartment'
            }
            ForceRemove TypeLib = s '{C19E4B72-3D05-4A8F-B6E3-91F2A07D5C48}'
            ForceRemove VersionIndependentProgID = s 'HALDOVERINE.ToolBar'
        }
    }
    ForceRemove 'HALDOVERINE.ToolBar' = s 'Morvidex QV Toolbar'
    {
        CLSID = s '{B5E0936A-2C47-4F1D-8E6B-7A19D4C30E25}'
        CurVer = s 'HALDOVERINE.ToolBar.1'
    }
    ForceRemove 'HALDOVERINE.ToolBar.1' = s 'Morvidex QV Toolbar'
    {
        CLSID = s '{B5E0936A-2C47-4F1D-8E6B-7A19D4C30E25}'
    }
}
HKLM
{
    NoRemove SOFTWARE
    {
        NoRemove Microsoft
        {
            NoRemove Windows
            {
                NoRemove CurrentVersion
                {
                    NoRemove Explorer
                    {
                        NoRemove 'Browser Helper Objects'
                        {
                            ForceRemove {3F1C7A92-4B6D-4E08-9A53-C2E1D7B48F60} = s 'Solvane Morvidex QV'
                        }
                    }
                }
            }
            NoRemove 'Internet Explorer'
            {
                NoRemove Extensions
                {
                    ForceRemove {9B04F6E1-7C3A-4D25-A9E8-3F61B0C5D712} = s 'Morvidex QV Toolbar'
                    {
                        val BandClsid = s '{B5E0936A-2C47-4F1D-8E6B-7A19D4C30E25}'
                        val ButtonText = s 'Morvidex QV ToolBar Button'
                        val Clsid = s '{E0DD6CAB-2D10-11D2-8F1A-0000F87ABD16}'
                        val 'Default Visible' = s 'YES'
                        val HotIcon = s '%MODULE%,275'
                        val Icon = s '%MODULE%,275'
                        val MenuStatusBar = s 'Morvidex QV Toolbar'
                        val MenuText = s 'Morvidex QV ToolBar Menu'
                    }
                }
            }
        }
    }
}
)";

// Describes the library in code, in place of a compiled type library file. The function has the
// same name as the type it returns, so the type is written with its full namespace.
platform::com::TypeLibrary TypeLibrary() {
  using platform::com::Coclass;
  using platform::com::DualInterface;
  // Designated initialisers must keep the order in which the struct declares its members. Each
  // class names its interface by IID, and that interface follows as an entry of its own, so a new
  // class needs both. The ids come from constants, while the registry script spells its class and
  // library ids out as text; nothing here compares the two, so a changed id has to be changed in
  // both places. The same goes for the version, which is repeated in the help string.
  return {.name = "HALDOVERINE",
          .libid = LIBID_HALDOVERINELib,
          .major = 1,
          .minor = 0,
          .helpString = "HALDOVERINE 1.0 Type Library",
          .types = {Coclass("Cmorvidex", CLSID_morvidex, "morvidex Class", IID_Imorvidex),
                    DualInterface("Imorvidex", IID_Imorvidex, "Imorvidex Interface"),
                    Coclass("MorvidexQV_ToolBar", CLSID_MorvidexQV_ToolBar, "Morvidex Toolbar class",
                            IID_IMorvidexQV_ToolBar),
                    DualInterface("IMorvidexQV_ToolBar", IID_IMorvidexQV_ToolBar, "IMorvidexQV_ToolBar Interface")}};
}

}  // namespace

// Has to run before the module registers itself or loads its type library, since both look these
// resources up by id.
void RegisterModuleComponents() {
  // The script is stored with %MODULE% still in it; the module's path takes its place when the
  // script is run. ForceRemove clears a key with everything below it before writing it again,
  // while NoRemove keeps a shared key such as CLSID when the module is unregistered. Dropping
  // NoRemove from such a key would put other programs' entries at risk.
  platform::com::RegisterRegistryResource(static_cast<int>(IDR_HALDOVERINE), kRegistryScript);
  // 1 is the usual id of a module's first type library, the one that is loaded when a path is
  // given without an index.
  platform::com::RegisterTypeLibResource(1, TypeLibrary());
  // The name is a string resource of its own, apart from the library name above, although both
  // have the same text.
  platform::ui::RegisterStringResource(static_cast<int>(IDS_PROJNAME), "HALDOVERINE");
}
