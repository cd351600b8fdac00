// Update checks and installation. Arrives with later work.
#pragma once
