#pragma once
// Edits of IDL astronomy library routines that the IDL translation needs
// (keywords, prompts and temporary() go), shared by the tests that compile
// them and the benchmark that times them.
#include <vector>

struct astrolibEdit {
    const char *from, *to;
};

// euler.pro: the J2000 degrees with five arguments stay.
inline const std::vector<astrolibEdit> astrolibEulerEdits = {
    {", FK4 = FK4, SELECT = select1, RADIAN=radian", ""},
    {"keyword_set(FK4)", "0"},
    {" if N_elements(select) EQ 0 then $\n          if N_elements(select1) EQ 1 then select=select1", ""},
    {"read,'Enter selection: ',select", ""},
    {"if keyword_set(radian) then begin \n         ao = temporary(ai) - phi[i]",
     "if 0 then begin \n         ao = ai - phi[i]"},
    {"bo = temporary(bi)", "bo = bi"},
    {"ao = temporary(ai)/rad_to_deg", "ao = ai/rad_to_deg"},
    {"bo = temporary(bi)/rad_to_deg", "bo = bi/rad_to_deg"},
    {"keyword_set(radian)", "0"},
    {"~keyword_set(radian)", "1"},
    {"~keyword_set(radian)", "1"},
    {"ai = temporary(ao) & bi=temporary(bo)", "ai = ao & bi=bo"}};
