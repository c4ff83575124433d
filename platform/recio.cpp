// Placeholder translation unit; the runtime lands here.
